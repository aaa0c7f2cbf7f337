// The whole job of the thumbnailer: a model file in, a square picture out.
#pragma once

#include <expected>
#include <string>

#include "budget.h"
#include "image.h"
#include "read_error.h"

namespace vorn::thumb {

inline constexpr int MAX_SIZE = 1024;

// A 3MF package's own picture when it carries one that decodes, else the drawn model.
std::expected<Image, ReadError> make_thumbnail(const std::string& input, int size,
                                               const Limits& limits);

// Writes the picture as a PNG next to `output` and moves it into place, so a reader of
// `output` never sees half a file.
std::expected<void, ReadError> write_thumbnail(const Image& image, const std::string& output);

}  // namespace vorn::thumb
