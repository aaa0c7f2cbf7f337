// The body shared by the fuzz targets of the model readers: the bytes read as a file of one
// extension, within the thumbnailer's own budgets. A refusal is a fine answer; a crash, a leak,
// undefined behaviour, a hang or a runaway allocation is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "readers.h"

namespace vorn::fuzz {

inline void read_as(std::string_view file_name, const std::uint8_t* data, std::size_t size) {
    const thumb::Limits limits;
    auto model = thumb::read_model_bytes(file_name, thumb::Bytes(data, size), limits);
    if (model && model->triangles.empty() && model->points.empty())
        __builtin_trap();  // a model always has something to draw
}

}  // namespace vorn::fuzz
