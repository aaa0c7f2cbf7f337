/*
 * Converts pictures between 8-bit RGBA pixels and PNG bytes held in memory, reporting a libpng
 * failure as an empty optional. Encoding makes two calls, one to learn the size and one to fill
 * the buffer; decoding reads the header first and the pixels after.
 */
#include "png_codec.h"

#include <png.h>

#include <cstring>

namespace vorn::thumb {

std::optional<std::string> encode_png(const Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(png, size, 0, image.rgba.data(), 0, nullptr)) {
        return std::nullopt;
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

std::optional<Image> decode_png(std::string_view bytes, std::uint32_t max_side) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
    // The header alone gives the size, so an oversized picture is refused before memory is set
    // aside for its pixels. Leaving here skips the finishing call, so libpng's read state has to
    // be freed by hand.
    if (png.width == 0 || png.height == 0 || png.width > max_side || png.height > max_side) {
        png_image_free(&png);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    Image image{int(png.width), int(png.height),
                std::vector<std::uint8_t>(std::size_t(png.width) * png.height * 4)};
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

}  // namespace vorn::thumb
