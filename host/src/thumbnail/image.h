// An RGBA picture, 8 bits per channel, rows top to bottom, straight (not premultiplied) alpha.
#pragma once

#include <cstdint>
#include <vector>

namespace vorn::thumb {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* pixel(int x, int y) const {
        return &rgba[(std::size_t(y) * width + x) * 4];
    }
};

// The picture scaled to fit a side × side square, kept in proportion, centred on a transparent
// square.
Image fit_into_square(const Image& source, int side);

}  // namespace vorn::thumb
