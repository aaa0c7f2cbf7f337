// Fuzz target: a side file's route as the page asks for it: percent-decoded, then checked to
// name a path inside the model's folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "percent_decode.h"
#include "side_file_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = vorn::percent_decode(text);
    if (decoded.size() > text.size()) __builtin_trap();  // decoding never lengthens
    auto path = vorn::side_file_path(decoded);
    if (!path) return 0;
    // What is let through stays inside the folder: no root, no climbing step, no empty step.
    const std::string_view inside = *path;
    if (inside.empty() || inside.front() == '/' || inside.find('\0') != std::string_view::npos)
        __builtin_trap();
    std::size_t start = 0;
    while (start <= inside.size()) {
        const std::size_t end = std::min(inside.find('/', start), inside.size());
        const std::string_view step = inside.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") __builtin_trap();
        start = end + 1;
    }
    return 0;
}
