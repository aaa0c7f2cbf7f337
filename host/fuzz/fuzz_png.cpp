// Fuzz target: the PNG reader on any bytes, the picture fitted into a square as a package's own
// picture is, and the PNG writer on pictures of the sizes the first bytes give.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "image.h"
#include "png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    // Widths and heights of 0 to 255 and the largest the thumbnailer writes, a side of 1 to 256.
    const int width = (data[1] & 1) != 0 ? 1024 : data[0];
    const int height = (data[3] & 1) != 0 ? 1024 : data[2];
    const int side = data[4] + 1;
    const std::string_view rest(reinterpret_cast<const char*>(data + 5), size - 5);

    if (auto picture = vorn::thumb::decode_png(rest, 4096)) {
        const auto square = vorn::thumb::fit_into_square(*picture, side);
        if (square.rgba.size() != std::size_t(side) * side * 4) __builtin_trap();
    }
    vorn::thumb::Image image{width, height,
                             std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        image.rgba[i] = rest.empty() ? 0 : std::uint8_t(rest[i % rest.size()]);
    }
    auto png = vorn::thumb::encode_png(image);
    if (png && width > 0 && height > 0) {
        auto back = vorn::thumb::decode_png(*png, 4096);
        if (!back || back->rgba != image.rgba) __builtin_trap();  // the writer loses nothing
    }
    return 0;
}
