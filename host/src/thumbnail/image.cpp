/*
 * Shrinks or enlarges a picture by averaging areas, first along x and then along y, with the
 * second pass reusing the first on transposed pixels. The work is done on floats whose colour is
 * multiplied by alpha, so transparent pixels lend no colour to their neighbours. The result goes
 * back to straight 8-bit alpha as it is copied into the middle of the square.
 */
#include "image.h"

#include <algorithm>
#include <cmath>

namespace vorn::thumb {
namespace {

// One pass of an area-averaging resize along x (rows stay), on premultiplied float pixels.
std::vector<float> resize_rows(const std::vector<float>& in, int in_w, int h, int out_w) {
    std::vector<float> out(std::size_t(out_w) * h * 4, 0.f);
    double ratio = double(in_w) / out_w;
    for (int x = 0; x < out_w; ++x) {
        // Output pixel x covers the source span from start to end. Narrowing 5 pixels to 2 gives a
        // ratio of 2.5: pixel 0 takes sources 0 and 1 whole and half of source 2, and the sum is
        // divided by 2.5.
        double start = x * ratio, end = (x + 1) * ratio;
        int first = int(std::floor(start)), last = std::min(in_w - 1, int(std::ceil(end)) - 1);
        for (int y = 0; y < h; ++y) {
            float* o = &out[(std::size_t(y) * out_w + x) * 4];
            double total = 0;
            for (int sx = first; sx <= last; ++sx) {
                double weight = std::min(end, sx + 1.0) - std::max(start, double(sx));
                if (weight <= 0) continue;
                const float* i = &in[(std::size_t(y) * in_w + sx) * 4];
                for (int c = 0; c < 4; ++c) o[c] += float(weight) * i[c];
                total += weight;
            }
            if (total > 0) {
                for (int c = 0; c < 4; ++c) o[c] = float(o[c] / total);
            }
        }
    }
    return out;
}

// The same along y, by transposing through resize_rows.
std::vector<float> transpose(const std::vector<float>& in, int w, int h) {
    std::vector<float> out(in.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::copy_n(&in[(std::size_t(y) * w + x) * 4], 4, &out[(std::size_t(x) * h + y) * 4]);
        }
    }
    return out;
}

}  // namespace

Image fit_into_square(const Image& source, int side) {
    Image out{side, side, std::vector<std::uint8_t>(std::size_t(side) * side * 4, 0)};
    if (source.width <= 0 || source.height <= 0) return out;
    double scale = double(side) / std::max(source.width, source.height);
    // A very thin picture would round to nothing: 1000 × 1 into 128 gives a height of 0.128, kept
    // at 1.
    int w = std::max(1, int(std::lround(source.width * scale)));
    int h = std::max(1, int(std::lround(source.height * scale)));

    std::vector<float> pixels(std::size_t(source.width) * source.height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Alpha runs from 0 to 1 here while colour stays on the 0 to 255 scale, which the final
        // division by alpha relies on.
        float alpha = source.rgba[i + 3] / 255.f;
        for (int c = 0; c < 3; ++c) pixels[i + c] = source.rgba[i + c] * alpha;
        pixels[i + 3] = alpha;
    }
    auto wide = resize_rows(pixels, source.width, source.height, w);
    // Transposed, the columns lie as rows of source.height pixels; they are resized to h, and the
    // second transpose restores w × h.
    auto tall =
        transpose(resize_rows(transpose(wide, w, source.height), source.height, w, h), h, w);

    int left = (side - w) / 2, top = (side - h) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float* p = &tall[(std::size_t(y) * w + x) * 4];
            std::uint8_t* o = &out.rgba[(std::size_t(y + top) * side + x + left) * 4];
            float alpha = p[3];
            for (int c = 0; c < 3; ++c) {
                o[c] =
                    alpha > 0 ? std::uint8_t(std::clamp(std::lround(p[c] / alpha), 0l, 255l)) : 0;
            }
            o[3] = std::uint8_t(std::clamp(std::lround(alpha * 255), 0l, 255l));
        }
    }
    return out;
}

}  // namespace vorn::thumb
