// A small software rasterizer: flat-shaded triangles and unlit points with a depth buffer, two
// lights, an isometric camera framed on the model, supersampled edges and a transparent
// background.
#pragma once

#include "image.h"
#include "model.h"

namespace vorn::thumb {

// Share of the picture's side left empty around the model, on each side.
inline constexpr double FRAME_MARGIN = 0.04;

Image render(const Model& model, int size);

}  // namespace vorn::thumb
