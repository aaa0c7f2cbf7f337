// Points, boxes and the affine transforms that model files place their parts with.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vorn::thumb {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline bool is_finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An axis-aligned box; empty until the first point is added.
struct Box {
    Vec3 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::infinity()};
    Vec3 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity()};

    bool not_numbers = false;  // a point with a NaN or infinite coordinate was added

    bool empty() const { return min.x > max.x; }
    void add(Vec3 p) {
        if (!is_finite(p)) {
            not_numbers = true;
            return;
        }
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    void add(const Box& other) {
        not_numbers = not_numbers || other.not_numbers;
        if (other.empty()) return;
        add(other.min);
        add(other.max);
    }
    // Size per axis, 0 by 0 by 0 when empty, as the viewer's stats show it.
    Vec3 size() const { return empty() ? Vec3{} : max - min; }
};

// Row-major 3x4 matrix: p' = M * (p, 1).
struct Affine {
    std::array<float, 12> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

    Vec3 apply(Vec3 p) const {
        return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
    }
};

// a after b: (a * b)(p) = a(b(p)).
inline Affine operator*(const Affine& a, const Affine& b) {
    Affine r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            float v = a.m[row * 4 + 0] * b.m[col] + a.m[row * 4 + 1] * b.m[4 + col] +
                      a.m[row * 4 + 2] * b.m[8 + col];
            if (col == 3) v += a.m[row * 4 + 3];
            r.m[row * 4 + col] = v;
        }
    }
    return r;
}

// The corners of a box carried through a transform, joined: how the viewer boxes a placed part.
inline Box transformed(const Box& box, const Affine& t) {
    Box out;
    if (box.empty()) return out;
    for (int i = 0; i < 8; ++i) {
        out.add(t.apply({i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                         i & 4 ? box.max.z : box.min.z}));
    }
    return out;
}

}  // namespace vorn::thumb
