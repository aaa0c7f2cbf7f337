// glTF and GLB through tinygltf. The file may use only what it carries: buffers in a GLB's own
// chunk or in data: URIs. Any other reference is reported and nothing outside the file is read;
// images are never decoded, since the picture is drawn in the materials' base colours. Draco and
// meshopt compression are decoded first (gltf_compression.h), and quantized positions are read
// as the integers they are stored as.
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gltf_compression.h"
#include "readers.h"

namespace vorn::thumb {
namespace {

struct Outside {
    std::string first_reference;
};

bool refuse_to_look(const std::string& path, void* user) {
    auto* outside = static_cast<Outside*>(user);
    if (outside->first_reference.empty()) outside->first_reference = path;
    return false;
}
std::string keep_path(const std::string& path, void*) { return path; }
bool refuse_to_read(std::vector<unsigned char>*, std::string* err, const std::string&, void*) {
    if (err) *err = "not part of the file";
    return false;
}
bool refuse_to_write(std::string* err, const std::string&, const std::vector<unsigned char>&,
                     void*) {
    if (err) *err = "never written";
    return false;
}
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                const unsigned char*, int, void*) {
    return true;
}

// The viewer's three.js shows a base colour factor, which is linear, converted to sRGB.
std::uint32_t srgb_byte(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    double s = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return std::uint32_t(std::lround(s * 255));
}

class Walker {
  public:
    Walker(const tinygltf::Model& gltf, TriangleSink& sink, Model& model)
        : gltf_(gltf), sink_(sink), model_(model), stats_(model.parts.emplace_back()) {}

    void node(int index, const Affine& parent, int depth) {
        if (index < 0 || std::size_t(index) >= gltf_.nodes.size()) {
            throw ReadFailure(ErrorKind::malformed, "a scene names a node that is not there");
        }
        // Nodes form a tree; a deeper chain than there are nodes means a cycle, and one deeper
        // than any real scene is refused before it exhausts the stack.
        if (depth > int(gltf_.nodes.size()) || depth > MAX_DEPTH) {
            throw ReadFailure(ErrorKind::malformed,
                              "the nodes contain themselves or nest too deeply");
        }
        // A node may be the child of several parents and is then placed once under each: nodes
        // that each hold the next twice place the last one 2^depth times.
        if (++placed_ > MAX_PLACEMENTS) {
            throw ReadFailure(ErrorKind::malformed, "the scene places its nodes too many times");
        }
        const auto& n = gltf_.nodes[std::size_t(index)];
        Affine world = parent * local(n);
        if (n.mesh >= 0) mesh(n.mesh, world);
        for (int child : n.children) node(child, world, depth + 1);
    }

    struct Totals {
        std::uint64_t triangles = 0, points = 0;
    };

    // Triangles and points the scene will draw, counted before any is read so the stores are
    // sized once.
    Totals count(int index, int depth) const {
        if (index < 0 || std::size_t(index) >= gltf_.nodes.size() || depth > MAX_DEPTH ||
            depth > int(gltf_.nodes.size())) {
            return {};  // node() reports what is wrong
        }
        if (++counted_ > MAX_PLACEMENTS) return {};  // as node() refuses the scene
        const auto& n = gltf_.nodes[std::size_t(index)];
        Totals total;
        if (n.mesh >= 0 && std::size_t(n.mesh) < gltf_.meshes.size()) {
            for (const auto& primitive : gltf_.meshes[std::size_t(n.mesh)].primitives) {
                int source = primitive.indices >= 0 ? primitive.indices
                             : primitive.attributes.count("POSITION")
                                 ? primitive.attributes.at("POSITION")
                                 : -1;
                if (source < 0 || std::size_t(source) >= gltf_.accessors.size()) continue;
                std::uint64_t corners = gltf_.accessors[std::size_t(source)].count;
                int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
                if (mode == TINYGLTF_MODE_TRIANGLES) total.triangles += corners / 3;
                if (mode == TINYGLTF_MODE_TRIANGLE_STRIP || mode == TINYGLTF_MODE_TRIANGLE_FAN) {
                    total.triangles += corners >= 3 ? corners - 2 : 0;
                }
                if (mode == TINYGLTF_MODE_POINTS) total.points += corners;
            }
        }
        for (int child : n.children) {
            Totals more = count(child, depth + 1);
            total.triangles += more.triangles;
            total.points += more.points;
        }
        return total;
    }

    void finish() { stats_.faces = std::uint64_t(std::floor(face_total_ + 0.5)); }

  private:
    static Affine local(const tinygltf::Node& n) {
        Affine a;
        if (n.matrix.size() == 16) {
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 4; ++col)
                    a.m[row * 4 + col] = float(n.matrix[col * 4 + row]);
            }
            return a;
        }
        double q[4] = {0, 0, 0, 1};
        if (n.rotation.size() == 4) std::copy(n.rotation.begin(), n.rotation.end(), q);
        double s[3] = {1, 1, 1};
        if (n.scale.size() == 3) std::copy(n.scale.begin(), n.scale.end(), s);
        double t[3] = {0, 0, 0};
        if (n.translation.size() == 3) std::copy(n.translation.begin(), n.translation.end(), t);
        double x = q[0], y = q[1], z = q[2], w = q[3];
        double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                       2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                       2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) a.m[row * 4 + col] = float(r[row * 3 + col] * s[col]);
            a.m[row * 4 + 3] = float(t[row]);
        }
        return a;
    }

    // An accessor's elements as a checked view: byte address of element i, component k.
    struct View {
        const unsigned char* base = nullptr;
        std::size_t stride = 0;
        std::size_t count = 0;
        int component_type = 0;
        bool normalized = false;
    };

    View view(int accessor_index, int components) const {
        if (accessor_index < 0 || std::size_t(accessor_index) >= gltf_.accessors.size()) {
            throw ReadFailure(ErrorKind::malformed,
                              "a primitive names an accessor that is not there");
        }
        const auto& a = gltf_.accessors[std::size_t(accessor_index)];
        View v;
        v.count = a.count;
        v.component_type = a.componentType;
        v.normalized = a.normalized;
        if (a.count == 0) return v;
        if (a.bufferView < 0 || std::size_t(a.bufferView) >= gltf_.bufferViews.size()) {
            throw ReadFailure(ErrorKind::malformed, "an accessor has no data");
        }
        const auto& bv = gltf_.bufferViews[std::size_t(a.bufferView)];
        if (bv.buffer < 0 || std::size_t(bv.buffer) >= gltf_.buffers.size()) {
            throw ReadFailure(ErrorKind::malformed, "a buffer view names no buffer");
        }
        const auto& data = gltf_.buffers[std::size_t(bv.buffer)].data;
        int size = tinygltf::GetComponentSizeInBytes(std::uint32_t(a.componentType));
        if (size <= 0) throw ReadFailure(ErrorKind::malformed, "an accessor's component type");
        std::size_t element = std::size_t(size) * std::size_t(components);
        v.stride = bv.byteStride ? bv.byteStride : element;
        std::uint64_t last = std::uint64_t(bv.byteOffset) + a.byteOffset +
                             std::uint64_t(v.stride) * (a.count - 1) + element;
        if (std::uint64_t(bv.byteOffset) + bv.byteLength > data.size() ||
            last > std::uint64_t(bv.byteOffset) + bv.byteLength) {
            throw ReadFailure(ErrorKind::malformed, "an accessor reaches past its buffer");
        }
        v.base = data.data() + bv.byteOffset + a.byteOffset;
        return v;
    }

    static double component(const View& v, std::size_t i, int k) {
        const unsigned char* p = v.base + i * v.stride;
        auto load = [&]<class T>(T) {
            T value;
            std::memcpy(&value, p + k * sizeof(T), sizeof(T));
            return value;
        };
        switch (v.component_type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT:
                return load(float{});
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                double x = load(std::int8_t{});
                return v.normalized ? std::max(x / 127, -1.0) : x;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
                double x = load(std::uint8_t{});
                return v.normalized ? x / 255 : x;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                double x = load(std::int16_t{});
                return v.normalized ? std::max(x / 32767, -1.0) : x;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                double x = load(std::uint16_t{});
                return v.normalized ? x / 65535 : x;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
                return load(std::uint32_t{});
            default:
                return 0;
        }
    }

    Colour colour_of(int material) const {
        if (material < 0 || std::size_t(material) >= gltf_.materials.size()) return WHITE;
        const auto& f = gltf_.materials[std::size_t(material)].pbrMetallicRoughness.baseColorFactor;
        if (f.size() < 3) return WHITE;
        return srgb_byte(f[0]) | srgb_byte(f[1]) << 8 | srgb_byte(f[2]) << 16 | 0xff000000u;
    }

    // The linear base colour factor of a primitive's material, white without one.
    std::array<double, 3> base_factor(int material) const {
        if (material < 0 || std::size_t(material) >= gltf_.materials.size()) return {1, 1, 1};
        const auto& f = gltf_.materials[std::size_t(material)].pbrMetallicRoughness.baseColorFactor;
        if (f.size() < 3) return {1, 1, 1};
        return {f[0], f[1], f[2]};
    }

    // A primitive of points: drawn in COLOR_0 times the material's colour, in the material's
    // colour without it, and in the viewer's default colour without either.
    template <class Order>
    void points_of(const tinygltf::Primitive& primitive, const std::vector<Vec3>& points,
                   std::size_t n, const Order& order) {
        stats_.points += points.size();
        View colours;
        auto colour = primitive.attributes.find("COLOR_0");
        int channels = 0;
        if (colour != primitive.attributes.end()) {
            colours = view(colour->second, 3);  // checks that the accessor is there
            channels =
                gltf_.accessors[std::size_t(colour->second)].type == TINYGLTF_TYPE_VEC4 ? 4 : 3;
            colours = view(colour->second, channels);
            if (colours.count < points.size()) {
                throw ReadFailure(ErrorKind::malformed,
                                  "a primitive has fewer colours than points");
            }
        }
        const Colour plain =
            primitive.material < 0 ? DEFAULT_COLOUR : colour_of(primitive.material);
        const auto factor = base_factor(primitive.material);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t at = order(i);
            Colour c = plain;
            if (channels > 0) {
                c = 0xff000000u;
                for (int k = 0; k < 3; ++k) {
                    c |= srgb_byte(component(colours, at, k) * factor[std::size_t(k)]) << (8 * k);
                }
            }
            if (!sink_.add_point(points[at], c)) {
                model_.partial = true;
                return;
            }
        }
    }

    void mesh(int index, const Affine& world) {
        if (std::size_t(index) >= gltf_.meshes.size()) {
            throw ReadFailure(ErrorKind::malformed, "a node names a mesh that is not there");
        }
        for (const auto& primitive : gltf_.meshes[std::size_t(index)].primitives) {
            auto position = primitive.attributes.find("POSITION");
            if (position == primitive.attributes.end()) continue;
            View p = view(position->second, 3);
            std::vector<Vec3> points(p.count);
            for (std::size_t i = 0; i < p.count; ++i) {
                points[i] = world.apply({float(component(p, i, 0)), float(component(p, i, 1)),
                                         float(component(p, i, 2))});
                stats_.box.add(points[i]);
            }
            stats_.vertices += p.count;
            // Indices are read where they lie, never copied into a list of their own.
            View ix;
            bool indexed = primitive.indices >= 0;
            if (indexed) ix = view(primitive.indices, 1);
            auto order = [&](std::size_t i) -> std::uint32_t {
                if (!indexed) return std::uint32_t(i);
                double value = component(ix, i, 0);
                // A signed or float index type can hold a negative or NaN index, which no
                // vertex has either.
                if (!(value >= 0 && value < double(p.count))) {
                    throw ReadFailure(ErrorKind::malformed, "an index names no vertex");
                }
                return std::uint32_t(value);
            };
            Colour colour = colour_of(primitive.material);
            int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
            std::size_t n = indexed ? ix.count : p.count;
            if (mode == TINYGLTF_MODE_TRIANGLES) {
                face_total_ += double(n) / 3;
                for (std::size_t i = 0; i + 2 < n; i += 3) {
                    if (!emit(points, order(i), order(i + 1), order(i + 2), colour)) return;
                }
            } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP || mode == TINYGLTF_MODE_TRIANGLE_FAN) {
                face_total_ += n >= 3 ? double(n - 2) : 0;
                for (std::size_t i = 2; i < n; ++i) {
                    bool ok = mode == TINYGLTF_MODE_TRIANGLE_FAN
                                  ? emit(points, order(0), order(i - 1), order(i), colour)
                              : i % 2 ? emit(points, order(i - 1), order(i - 2), order(i), colour)
                                      : emit(points, order(i - 2), order(i - 1), order(i), colour);
                    if (!ok) return;
                }
            } else if (mode == TINYGLTF_MODE_POINTS) {
                points_of(primitive, points, n, order);
            } else {
                face_total_ += double(n) / 3;  // lines count, and are not drawn
            }
        }
    }

    bool emit(const std::vector<Vec3>& points, std::uint32_t a, std::uint32_t b, std::uint32_t c,
              Colour colour) {
        if (sink_.add(points[a], points[b], points[c], colour)) return true;
        model_.partial = true;
        return false;
    }

    static constexpr int MAX_DEPTH = 1000;
    // Far more node placements than any real scene has, and few enough to count in a moment.
    static constexpr std::uint64_t MAX_PLACEMENTS = 1 << 20;
    std::uint64_t placed_ = 0;
    mutable std::uint64_t counted_ = 0;
    const tinygltf::Model& gltf_;
    TriangleSink& sink_;
    Model& model_;
    PartStats& stats_;
    double face_total_ = 0;
};

std::uint32_t little_endian_u32(Bytes bytes, std::uint64_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// tinygltf 2.7 holds a GLB's binary chunk to the container's length without counting the chunk's
// own 8-byte header, and then copies the chunk: one that declares up to 8 bytes more than the
// file holds is read past the file's end. The chunk is held to its bytes here first; whatever
// else is wrong with the container tinygltf refuses itself.
void check_binary_chunk(Bytes bytes) {
    if (bytes.size() < 20) return;
    const std::uint64_t length = std::min<std::uint64_t>(little_endian_u32(bytes, 8), bytes.size());
    const std::uint64_t chunk = 20ull + little_endian_u32(bytes, 12);
    if (chunk + 8 > length) return;
    if (chunk + 8 + little_endian_u32(bytes, chunk) > length)
        throw ReadFailure(ErrorKind::malformed, "the binary chunk is longer than the file");
}

// The extensions the viewer reads (ui/viewer/formats/gltf/gltf-extensions.js): a file that
// requires any other is refused as the viewer refuses it, since its meshes may not be what they
// seem without it.
constexpr std::string_view READ_EXTENSIONS[] = {
    "KHR_draco_mesh_compression", "KHR_lights_punctual",        "KHR_materials_anisotropy",
    "KHR_materials_clearcoat",    "KHR_materials_dispersion",   "KHR_materials_emissive_strength",
    "KHR_materials_ior",          "KHR_materials_iridescence",  "KHR_materials_sheen",
    "KHR_materials_specular",     "KHR_materials_transmission", "KHR_materials_unlit",
    "KHR_materials_volume",       "KHR_mesh_quantization",      "KHR_texture_basisu",
    "KHR_texture_transform",      "EXT_materials_bump",         "EXT_mesh_gpu_instancing",
    "EXT_meshopt_compression",    "EXT_texture_avif",           "EXT_texture_webp",
};

}  // namespace

void read_gltf(Bytes bytes, const Limits& limits, TriangleSink& sink, Model& model) {
    if (bytes.size() > 0xffffffffu) throw ReadFailure(ErrorKind::too_large, "glTF over 4 GB");
    Outside outside;
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks(
        {&refuse_to_look, &keep_path, &refuse_to_read, &refuse_to_write, &outside});
    loader.SetImageLoader(&skip_image, nullptr);
    tinygltf::Model gltf;
    std::string error, warning;
    bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    if (binary) check_binary_chunk(bytes);
    const auto stand_ins = with_fallback_stand_ins(bytes, binary);
    if (stand_ins)
        bytes = {reinterpret_cast<const unsigned char*>(stand_ins->data()), stand_ins->size()};
    bool ok = binary ? loader.LoadBinaryFromMemory(&gltf, &error, &warning, bytes.data(),
                                                   unsigned(bytes.size()), "")
                     : loader.LoadASCIIFromString(&gltf, &error, &warning,
                                                  reinterpret_cast<const char*>(bytes.data()),
                                                  unsigned(bytes.size()), "");
    if (!ok) {
        if (!outside.first_reference.empty()) {
            throw ReadFailure(ErrorKind::external, outside.first_reference);
        }
        std::string first_line = error.substr(0, error.find('\n'));
        throw ReadFailure(ErrorKind::malformed,
                          first_line.empty() ? "not a glTF file" : first_line);
    }
    for (const std::string& name : gltf.extensionsRequired) {
        if (std::find(std::begin(READ_EXTENSIONS), std::end(READ_EXTENSIONS), name) ==
            std::end(READ_EXTENSIONS)) {
            throw ReadFailure(ErrorKind::unsupported_extension, name);
        }
    }
    decode_compressed(gltf, limits.max_decoded);
    Walker walker(gltf, sink, model);
    if (!gltf.scenes.empty()) {
        std::size_t scene = gltf.defaultScene >= 0 ? std::size_t(gltf.defaultScene) : 0;
        if (scene >= gltf.scenes.size()) {
            throw ReadFailure(ErrorKind::malformed, "the default scene is not there");
        }
        std::uint64_t triangles = 0, points = 0;
        for (int root : gltf.scenes[scene].nodes) {
            auto total = walker.count(root, 0);
            triangles += total.triangles;
            points += total.points;
        }
        sink.expect(triangles);
        sink.expect_points(points);
        for (int root : gltf.scenes[scene].nodes) walker.node(root, Affine{}, 0);
    }
    walker.finish();
}

}  // namespace vorn::thumb
