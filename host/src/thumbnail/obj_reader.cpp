// OBJ through tinyobjloader. Material libraries are never read (no material reader is given),
// and every face is drawn in the default colour, as the viewer draws it.
#include <spanstream>
#include <tiny_obj_loader.h>

#include "readers.h"

namespace vorn::thumb {

void read_obj(Bytes bytes, TriangleSink& sink, Model& model) {
    std::ispanstream stream(
        std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &stream, nullptr, true)) {
        auto line_end = error.find('\n');
        throw ReadFailure(ErrorKind::malformed, error.substr(0, line_end));
    }
    const auto& v = attrib.vertices;
    auto vertex = [&](const tinyobj::index_t& index) {
        auto i = std::size_t(index.vertex_index);
        if (index.vertex_index < 0 || 3 * i + 2 >= v.size()) {
            throw ReadFailure(ErrorKind::malformed, "a face names a vertex that is not there");
        }
        return Vec3{v[3 * i], v[3 * i + 1], v[3 * i + 2]};
    };

    PartStats& stats = model.parts.emplace_back();
    // The viewer counts every position of its unindexed geometries, lines and points too, and
    // rounds the face total once.
    std::uint64_t positions = 0;
    for (const auto& shape : shapes) {
        const auto& indices = shape.mesh.indices;
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            Vec3 a = vertex(indices[t]), b = vertex(indices[t + 1]), c = vertex(indices[t + 2]);
            stats.box.add(a);
            stats.box.add(b);
            stats.box.add(c);
            stats.faces += 1;
            if (!sink.add(a, b, c, DEFAULT_COLOUR)) {
                model.partial = true;
                return;
            }
        }
        std::size_t first = 0;
        for (int count : shape.lines.num_line_vertices) {
            for (int k = 0; k < count; ++k) {
                stats.box.add(vertex(shape.lines.indices.at(first + std::size_t(k))));
            }
            if (count > 1) positions += 2 * std::uint64_t(count - 1);
            first += std::size_t(count);
        }
        for (const auto& point : shape.points.indices) stats.box.add(vertex(point));
        positions += shape.points.indices.size();
    }
    stats.vertices = 3 * stats.faces + positions;
    stats.faces += (positions * 2 + 3) / 6;
}

}  // namespace vorn::thumb
