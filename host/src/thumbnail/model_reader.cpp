// Picks the reader by the file's extension and turns every failure into a value.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "input_file.h"
#include "model_formats.h"  // generated from the format table
#include "readers.h"

namespace vorn::thumb {
namespace {

// Extensions are compared in lower case. A format that the table marks as drawn but that this
// build has no reader for, such as "step" when VORN_THUMB_CAD is 0, ends in the final throw, so
// callers run this inside guarded().
void dispatch(std::string_view extension, Bytes bytes, const Limits& limits, TriangleSink& sink,
              Model& model) {
    if (extension == "stl")
        read_stl(bytes, sink, model);
    else if (extension == "ply")
        read_ply(bytes, sink, model);
    else if (extension == "obj")
        read_obj(bytes, sink, model);
    else if (extension == "gltf" || extension == "glb")
        read_gltf(bytes, limits, sink, model);
    else if (extension == "3mf")
        read_threemf(bytes, limits, sink, model);
#if VORN_THUMB_CAD
    else if (extension == "step" || extension == "stp" || extension == "iges" ||
             extension == "igs" || extension == "brep")
        read_cad(extension, bytes, limits, sink, model);
#endif
    else
        throw ReadFailure(ErrorKind::unsupported, std::string(extension));
}

// Keeps a dot in a directory name out of the reported extension: for "/a.b/part" file_extension()
// would give "b/part", but after this cut it gives "part".
std::string base_name(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// What the sink collected, checked as the viewer checks a model before showing it.
std::expected<Model, ReadError> finish(TriangleSink& sink, Model& model) {
    // Bad coordinates are looked for before anything is taken from the sink, and in the part boxes
    // as well, so one such part refuses the whole model.
    bool not_numbers = sink.non_finite();
    for (const PartStats& part : model.parts) not_numbers = not_numbers || part.box.not_numbers;
    if (not_numbers) return std::unexpected(ReadError{ErrorKind::not_numbers, {}});
    model.triangles = sink.take();
    model.points = sink.take_points();
    model.decimated = model.decimated || sink.decimated();
    model.partial = model.partial || sink.out_of_time();
    // An empty result has two meanings: with `partial` set, time ran out before anything was kept,
    // otherwise the file holds nothing to draw. A partial model with at least one triangle or
    // point is still returned.
    if (model.triangles.empty() && model.points.empty()) {
        return std::unexpected(
            ReadError{model.partial ? ErrorKind::out_of_time : ErrorKind::nothing_to_draw, {}});
    }
    // `model` is a reference, so without the explicit move the triangle and point vectors would be
    // copied.
    return std::move(model);
}

// Readers report errors by throwing from deep inside their parsing; this turns those throws, and
// allocations that fail or ask for an impossible length, into the error side of the result.
template <class Read>
std::expected<Model, ReadError> guarded(Read&& read) {
    try {
        return read();
    } catch (const ReadFailure& failure) {
        return std::unexpected(failure.error);
    } catch (const std::bad_alloc&) {
        return std::unexpected(ReadError{ErrorKind::too_large, "out of memory"});
    } catch (const std::length_error&) {
        return std::unexpected(ReadError{ErrorKind::too_large, "out of memory"});
    }
}

// The format of `file_name` when the thumbnailer draws it; the table's other formats are declined
// as unknown ones are, before the file is opened.
const ModelFormat* drawn_format_of(std::string_view file_name) {
    const ModelFormat* format = model_format_of(file_name);
    return format != nullptr && format->thumbnail ? format : nullptr;
}

}  // namespace

// A name without a dot is returned whole, so "part" gives "part" and "Cube.STL" gives "stl". Only
// A to Z are lowered, whatever the locale.
std::string file_extension(std::string_view file_name) {
    auto dot = file_name.rfind('.');
    std::string extension(dot == std::string_view::npos ? file_name : file_name.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return extension;
}

std::expected<Model, ReadError> read_model_bytes(std::string_view file_name, Bytes bytes,
                                                 const Limits& limits) {
    return guarded([&]() -> std::expected<Model, ReadError> {
        // Declared before the sink that is given it, so it is destroyed after the sink.
        Deadline deadline(limits.time);
        TriangleSink sink(limits.max_triangles, deadline, limits.max_points);
        Model model;
        const ModelFormat* format = drawn_format_of(file_name);
        if (format == nullptr) throw ReadFailure(ErrorKind::unsupported, file_extension(file_name));
        dispatch(format->extension, bytes, limits, sink, model);
        return finish(sink, model);
    });
}

std::expected<Model, ReadError> read_model_file(const std::string& path, const Limits& limits) {
    const ModelFormat* format = drawn_format_of(path);
    if (format == nullptr)
        return std::unexpected(ReadError{ErrorKind::unsupported, file_extension(base_name(path))});
    const std::string_view extension = format->extension;
    auto open = open_model_file(path);
    if (!open) return std::unexpected(open.error());
    return guarded([&]() -> std::expected<Model, ReadError> {
        Deadline deadline(limits.time);
        TriangleSink sink(limits.max_triangles, deadline, limits.max_points);
        Model model;
        // A binary STL is read straight from the file and so is not held to `max_whole_file`. When
        // this returns false the same sink and model go on to dispatch(), so the attempt must
        // leave nothing in them.
        if (extension == "stl" &&
            read_binary_stl_stream(open->file.get(), open->size, sink, model)) {
            return finish(sink, model);
        }
        // The attempt above may have moved the file position, and the whole-file read has to start
        // at the first byte.
        std::rewind(open->file.get());
        auto bytes = read_whole_model_file(*open, limits.max_whole_file);
        if (!bytes) return std::unexpected(bytes.error());
        dispatch(extension,
                 Bytes(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()),
                 limits, sink, model);
        return finish(sink, model);
    });
}

}  // namespace vorn::thumb
