// What a reader makes of a model file: the triangles and points to draw and the figures the viewer
// would report for it.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry.h"

namespace vorn::thumb {

// RGBA, red in the lowest byte.
using Colour = std::uint32_t;
constexpr Colour rgb(std::uint32_t hex) {
    return ((hex >> 16) & 0xff) | (hex & 0xff00) | ((hex & 0xff) << 16) | 0xff000000u;
}
// The viewer's default material colour for STL, PLY and OBJ meshes.
inline constexpr Colour DEFAULT_COLOUR = rgb(0xb7c7d8);
// What the viewer shows for glTF primitives without a material and 3MF triangles without
// properties.
inline constexpr Colour WHITE = rgb(0xffffff);

struct Triangle {
    Vec3 p[3];
    Colour colour;
};

// A point of a cloud: a file of points without faces, drawn unlit as the viewer draws it.
struct Point {
    Vec3 p;
    Colour colour;
};

// Per displayed part, the vertex, face and point counts and the box size the viewer's import
// reports.
struct PartStats {
    std::uint64_t vertices = 0;
    std::uint64_t faces = 0;
    std::uint64_t points = 0;  // the points of a cloud; 0 for a part of faces
    Box box;
};

enum class UpAxis { y, z };

struct Model {
    std::vector<Triangle> triangles;
    std::vector<Point> points;
    std::vector<PartStats> parts;
    UpAxis up = UpAxis::y;
    bool decimated = false;  // triangles or points were sampled to stay inside the memory budget
    bool partial = false;    // reading stopped at the time budget
};

}  // namespace vorn::thumb
