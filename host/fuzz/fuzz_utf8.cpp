// Fuzz target: the UTF-8 checks of texts that come from outside as plain bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = vorn::is_valid_utf8(text);
    const std::string mended = vorn::to_valid_utf8(text);
    if (!vorn::is_valid_utf8(mended)) __builtin_trap();  // the mended text is valid
    if (valid != (mended == text)) __builtin_trap();     // and changed only when it had to be
    return 0;
}
