// PNG in and out through libpng's simplified interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "image.h"

namespace vorn::thumb {

// The encoded picture.
std::optional<std::string> encode_png(const Image& image);

// The decoded picture, or nothing when the bytes are not a PNG or it is larger than
// max_side × max_side.
std::optional<Image> decode_png(std::string_view bytes, std::uint32_t max_side);

}  // namespace vorn::thumb
