// One reader per format. Each takes the file's bytes, hands its triangles to the sink and
// appends the stats of its parts to the model; a failure is thrown as ReadFailure and turned
// into a value by read_model_file.
#pragma once

#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "budget.h"
#include "model.h"
#include "read_error.h"
#include "triangle_sink.h"

namespace vorn::thumb {

using Bytes = std::span<const unsigned char>;

void read_stl(Bytes bytes, TriangleSink& sink, Model& model);
// A binary STL straight from the open file, in pieces, so a big file is never held whole.
// `size` is the file's length; false when the file is not a binary STL (read it whole instead).
bool read_binary_stl_stream(std::FILE* file, std::uint64_t size, TriangleSink& sink, Model& model);
void read_ply(Bytes bytes, TriangleSink& sink, Model& model);
void read_obj(Bytes bytes, TriangleSink& sink, Model& model);
void read_gltf(Bytes bytes, const Limits& limits, TriangleSink& sink, Model& model);
void read_threemf(Bytes bytes, const Limits& limits, TriangleSink& sink, Model& model);
// STEP, IGES and BREP by their extension (step, stp, iges, igs, brep), through OpenCASCADE; only
// in a build with VORN_THUMB_CAD.
void read_cad(std::string_view extension, Bytes bytes, const Limits& limits, TriangleSink& sink,
              Model& model);

// The viewer's extension rule: the text after the last ".", lower-cased; the whole name when
// it has no ".".
std::string file_extension(std::string_view file_name);

// Reads any supported file by its extension, within the budgets.
std::expected<Model, ReadError> read_model_file(const std::string& path, const Limits& limits);

// The same for bytes already in memory, named by their file name.
std::expected<Model, ReadError> read_model_bytes(std::string_view file_name, Bytes bytes,
                                                 const Limits& limits);

}  // namespace vorn::thumb
