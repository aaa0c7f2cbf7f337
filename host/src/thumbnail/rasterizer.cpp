#include "rasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::thumb {
namespace {

Vec3 normalized(Vec3 v) {
    float length = std::sqrt(dot(v, v));
    return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

// The camera looks from the front, right and above, along the cube's diagonal, Y up. Z-up
// files are turned so that their Z points up on screen and their -Y faces the viewer.
struct Camera {
    Vec3 right, up, toward;  // screen x, screen y, out of the screen

    Camera() {
        toward = normalized({1, 1, 1});
        right = normalized(cross({0, 1, 0}, toward));
        up = cross(toward, right);
    }

    Vec3 view(Vec3 p, UpAxis axis) const {
        if (axis == UpAxis::z) p = {p.x, p.z, -p.y};
        return {dot(p, right), dot(p, up), dot(p, toward)};
    }
};

// Two lights fixed to the camera: a key light from the upper left and a weaker fill from the
// lower right, over an ambient share, as a studio view of a part is lit.
const Vec3 KEY = normalized({-0.45f, 0.75f, 0.6f});
const Vec3 FILL = normalized({0.7f, -0.3f, 0.5f});
constexpr float AMBIENT = 0.32f, KEY_SHARE = 0.62f, FILL_SHARE = 0.26f;

std::uint32_t shaded(Colour colour, Vec3 normal) {
    float light = AMBIENT + KEY_SHARE * std::max(0.f, dot(normal, KEY)) +
                  FILL_SHARE * std::max(0.f, dot(normal, FILL));
    light = std::min(light, 1.1f);
    std::uint32_t out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        float channel = float((colour >> shift) & 0xff) * light;
        out |= std::uint32_t(std::min(255.f, channel + 0.5f)) << shift;
    }
    return out;
}

int samples_per_side(int size) { return size <= 512 ? 3 : 2; }

// The viewer's point size in its pixels for a cloud of `count` points (pointSizeFor of
// ui/viewer/formats/point-cloud.js): the gap between neighbours of a surface framed in about 400
// pixels, kept between 2 and 6.
constexpr float FRAMED_PIXELS = 400, MIN_POINT_PIXELS = 2, MAX_POINT_PIXELS = 6;
float point_pixels(std::uint64_t count) {
    float gap = FRAMED_PIXELS / std::sqrt(float(std::max<std::uint64_t>(count, 1)));
    return std::clamp(gap, MIN_POINT_PIXELS, MAX_POINT_PIXELS);
}

}  // namespace

Image render(const Model& model, int size) {
    const int ss = samples_per_side(size);
    const int side = size * ss;
    Camera camera;

    // Frame on the projected extent of every point that will be drawn.
    float min_x = std::numeric_limits<float>::infinity(), max_x = -min_x;
    float min_y = min_x, max_y = -min_x;
    auto frame_on = [&](Vec3 p) {
        Vec3 v = camera.view(p, model.up);
        min_x = std::min(min_x, v.x), max_x = std::max(max_x, v.x);
        min_y = std::min(min_y, v.y), max_y = std::max(max_y, v.y);
    };
    for (const Triangle& t : model.triangles) {
        for (const Vec3& p : t.p) frame_on(p);
    }
    for (const Point& point : model.points) frame_on(point.p);
    float extent = std::max(max_x - min_x, max_y - min_y);
    float scale = extent > 0 ? float(side * (1 - 2 * FRAME_MARGIN)) / extent : 1.f;
    float centre_x = (min_x + max_x) / 2, centre_y = (min_y + max_y) / 2;

    std::vector<float> depth(std::size_t(side) * side, -std::numeric_limits<float>::infinity());
    std::vector<std::uint32_t> colour(std::size_t(side) * side, 0);
    for (const Triangle& t : model.triangles) {
        Vec3 s[3];
        for (int k = 0; k < 3; ++k) {
            Vec3 v = camera.view(t.p[k], model.up);
            s[k] = {(v.x - centre_x) * scale + side / 2.f, side / 2.f - (v.y - centre_y) * scale,
                    v.z};
        }
        // Twice the signed area in screen space, y pointing down.
        float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[1].y - s[0].y) * (s[2].x - s[0].x);
        if (area == 0 || !std::isfinite(area)) continue;
        Vec3 a = camera.view(t.p[0], model.up), b = camera.view(t.p[1], model.up),
             c = camera.view(t.p[2], model.up);
        Vec3 normal = normalized(cross(b - a, c - a));
        // Files do not always wind their triangles outwards; the side facing us is lit.
        if (normal.z < 0) normal = {-normal.x, -normal.y, -normal.z};
        std::uint32_t fill = shaded(t.colour, normal);

        int x0 = std::max(0, int(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
        int x1 = std::min(side - 1, int(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
        int y0 = std::max(0, int(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
        int y1 = std::min(side - 1, int(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
        float inverse = 1 / area;
        for (int y = y0; y <= y1; ++y) {
            float py = y + 0.5f;
            for (int x = x0; x <= x1; ++x) {
                float px = x + 0.5f;
                float w0 = ((s[2].x - s[1].x) * (py - s[1].y) - (s[2].y - s[1].y) * (px - s[1].x)) *
                           inverse;
                float w1 = ((s[0].x - s[2].x) * (py - s[2].y) - (s[0].y - s[2].y) * (px - s[2].x)) *
                           inverse;
                float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                float z = w0 * s[0].z + w1 * s[1].z + w2 * s[2].z;
                std::size_t i = std::size_t(y) * side + x;
                if (z <= depth[i]) continue;
                depth[i] = z;
                colour[i] = fill;
            }
        }
    }

    // Points are unlit squares of the viewer's size, scaled from its framing to the picture's, and
    // sized for the file's count of points rather than the sample's, as the viewer sizes them.
    std::uint64_t point_count = 0;
    for (const PartStats& part : model.parts) point_count += part.points;
    const float point_side = std::max(
        1.f, point_pixels(point_count) * float(side * (1 - 2 * FRAME_MARGIN)) / FRAMED_PIXELS);
    for (const Point& point : model.points) {
        Vec3 v = camera.view(point.p, model.up);
        float sx = (v.x - centre_x) * scale + side / 2.f - point_side / 2;
        float sy = side / 2.f - (v.y - centre_y) * scale - point_side / 2;
        if (!(sx + point_side > 0 && sx < side && sy + point_side > 0 && sy < side)) continue;
        // The samples whose centres the square covers.
        int x0 = std::max(0, int(std::lround(sx))), y0 = std::max(0, int(std::lround(sy)));
        int x1 = std::min(side, int(std::lround(sx + point_side)));
        int y1 = std::min(side, int(std::lround(sy + point_side)));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                std::size_t i = std::size_t(y) * side + x;
                if (v.z <= depth[i]) continue;
                depth[i] = v.z;
                colour[i] = point.colour | 0xff000000u;
            }
        }
    }

    // Each output pixel is the mean of its samples; uncovered samples are transparent.
    Image out{size, size, std::vector<std::uint8_t>(std::size_t(size) * size * 4, 0)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint32_t sum[3] = {0, 0, 0}, covered = 0;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    std::uint32_t c = colour[std::size_t(y * ss + sy) * side + x * ss + sx];
                    if (c == 0) continue;
                    ++covered;
                    for (int k = 0; k < 3; ++k) sum[k] += (c >> (8 * k)) & 0xff;
                }
            }
            if (covered == 0) continue;
            std::uint8_t* o = &out.rgba[(std::size_t(y) * size + x) * 4];
            for (int k = 0; k < 3; ++k) o[k] = std::uint8_t((sum[k] + covered / 2) / covered);
            o[3] = std::uint8_t((covered * 255 + ss * ss / 2) / (ss * ss));
        }
    }
    return out;
}

}  // namespace vorn::thumb
