// Fuzz target: base64 both ways: any text the decoder takes encodes back to itself, and any
// bytes come back from their encoding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = vorn::base64_decode(text)) {
        if (vorn::base64_encode(*bytes) != text) __builtin_trap();
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    auto back = vorn::base64_decode(vorn::base64_encode(bytes));
    if (!back || !std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()))
        __builtin_trap();
    return 0;
}
