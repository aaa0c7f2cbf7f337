/*
 * Makes compressed glTF readable in two steps around tinygltf. with_fallback_stand_ins edits the
 * JSON of the raw file so that tinygltf accepts it, and gives back nothing when the file can be
 * loaded unchanged. decode_compressed then works on the loaded model: it decodes meshopt buffer
 * views first and Draco primitives second, and puts the results into new buffers that views and
 * accessors are pointed at. Both decoders draw on one byte budget, and data that does not fit its
 * declaration ends the read with a ReadFailure. Without the decoders compiled in, the second step
 * just refuses such models.
 */
#include "gltf_compression.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "read_error.h"

#if VORN_THUMB_COMPRESSED_GLTF
#include <draco/compression/decode.h>
#include <meshoptimizer.h>
#endif

namespace vorn::thumb {
namespace {

// Both names serve as the text searched for in the raw JSON, as the key looked up in extension
// objects and, in a build without decoders, as the detail of the error.
constexpr const char* DRACO = "KHR_draco_mesh_compression";
constexpr const char* MESHOPT = "EXT_meshopt_compression";

// Reads four bytes, lowest first, whatever the host's byte order: 14 00 00 00 in hex gives 20. The
// caller must make sure that at + 3 lies inside the span, as nothing is checked here.
std::uint32_t u32_at(std::span<const unsigned char> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// The inverse of u32_at: the lowest byte goes out first, so 20 is appended as 14 00 00 00 in hex.
void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(char((value >> shift) & 0xff));
}

// True for a buffer that has no uri and whose meshopt extension says fallback: true. Each step
// checks the type first, so oddly shaped JSON counts as no fallback instead of throwing. A buffer
// with a uri has data to load and is left alone.
bool is_fallback(const nlohmann::json& buffer) {
    if (!buffer.is_object() || buffer.contains("uri")) return false;
    auto extensions = buffer.find("extensions");
    if (extensions == buffer.end() || !extensions->is_object()) return false;
    auto meshopt = extensions->find(MESHOPT);
    if (meshopt == extensions->end() || !meshopt->is_object()) return false;
    auto fallback = meshopt->find("fallback");
    return fallback != meshopt->end() && fallback->is_boolean() && fallback->get<bool>();
}

// The member `name` of an object, null when there is none or no object.
nlohmann::json member(const nlohmann::json& object, const char* name) {
    // Null is not an object either, so calls can be nested: when one step of a path is missing,
    // the outer calls pass the null on and the caller has a single result to test.
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    return found == object.end() ? nlohmann::json() : *found;
}

// tinygltf refuses an index accessor without a buffer view, which is what a Draco primitive's
// is: it is pointed at the compressed view until the decoded indices replace it.
bool with_draco_index_views(nlohmann::json& json) {
    auto meshes = json.find("meshes");
    auto accessors = json.find("accessors");
    if (meshes == json.end() || !meshes->is_array() || accessors == json.end() ||
        !accessors->is_array()) {
        return false;
    }
    // Reports whether the JSON was edited, since an unedited file need not be written out again.
    bool changed = false;
    for (auto& mesh : *meshes) {
        if (!mesh.is_object() || !mesh.contains("primitives") || !mesh["primitives"].is_array()) {
            continue;
        }
        for (auto& primitive : mesh["primitives"]) {
            if (!primitive.is_object()) continue;
            const nlohmann::json draco =
                member(member(member(primitive, "extensions"), DRACO), "bufferView");
            const nlohmann::json indices = member(primitive, "indices");
            // The unsigned test also drops null, negative and fractional values. The index must be
            // below the accessor count before it is used: with 4 accessors, 3 is taken and 4 is
            // skipped. Skipped primitives stay as they are for the later steps to judge.
            if (!draco.is_number_unsigned() || !indices.is_number_unsigned() ||
                indices.get<std::uint64_t>() >= accessors->size()) {
                continue;
            }
            auto& accessor = (*accessors)[indices.get<std::size_t>()];
            // An accessor that has a view keeps it. That also covers two primitives sharing one
            // index accessor: the first sets the view and the second finds it set.
            if (!accessor.is_object() || accessor.contains("bufferView")) continue;
            accessor["bufferView"] = draco;
            changed = true;
        }
    }
    return changed;
}

#if VORN_THUMB_COMPRESSED_GLTF

// What the decoded buffers may still take.
class Budget {
  public:
    explicit Budget(std::uint64_t bytes) : left_(bytes) {}
    // Takes `count` items of `size` bytes, or refuses the file before anything is allocated.
    std::size_t take(std::uint64_t count, std::uint64_t size) {
        // Dividing instead of multiplying keeps a huge count from overflowing past the test. With
        // 100 bytes left and items of 12, 100 / 12 is 8, so 8 items pass and leave 4 bytes, while
        // 9 are refused.
        if (size != 0 && count > left_ / size) {
            throw ReadFailure(ErrorKind::too_large, "its compressed meshes decode past the budget");
        }
        left_ -= count * size;
        return std::size_t(count * size);
    }

  private:
    // Goes down with each take and is not given back, so the limit holds for the sum of all
    // decoded buffers of a model and not for each one.
    std::uint64_t left_;
};

// A whole number of an extension's object, at least 0.
std::uint64_t whole(const tinygltf::Value& object, const char* name,
                    std::optional<std::uint64_t> otherwise = std::nullopt) {
    const tinygltf::Value& value = object.Get(name);
    if (!value.IsNumber()) {
        if (otherwise) return *otherwise;
        throw ReadFailure(ErrorKind::malformed, std::string("a compressed view has no ") + name);
    }
    // JSON numbers may arrive as doubles. The limit is 2^53, up to which a double holds every
    // whole number exactly. The range test is negated so that NaN fails it too, and the floor
    // comparison refuses fractions such as 3.5.
    double number = value.GetNumberAsDouble();
    if (!(number >= 0 && number < 9007199254740992.0) || std::floor(number) != number) {
        throw ReadFailure(ErrorKind::malformed, std::string("a compressed view's ") + name);
    }
    return std::uint64_t(number);
}

// Unlike whole, a member that is missing or not a string is no error here: the default stands in
// for it.
std::string text(const tinygltf::Value& object, const char* name, const char* otherwise) {
    const tinygltf::Value& value = object.Get(name);
    return value.IsString() ? value.Get<std::string>() : std::string(otherwise);
}

// The bytes [offset, offset + length) of a buffer of the model, checked.
std::span<const unsigned char> bytes_of(const tinygltf::Model& gltf, std::uint64_t buffer,
                                        std::uint64_t offset, std::uint64_t length) {
    if (buffer >= gltf.buffers.size()) {
        throw ReadFailure(ErrorKind::malformed, "a compressed view names no buffer");
    }
    const auto& data = gltf.buffers[std::size_t(buffer)].data;
    // The offset is tested first so that the subtraction cannot wrap below zero. In a buffer of
    // 100 bytes, offset 90 with length 10 passes and length 11 is refused.
    if (offset > data.size() || length > data.size() - offset) {
        throw ReadFailure(ErrorKind::malformed, "a compressed view reaches past its buffer");
    }
    return {data.data() + offset, std::size_t(length)};
}

// Puts `data` in a buffer of its own and points `view` at all of it.
void hand_over(tinygltf::Model& gltf, tinygltf::BufferView& view, std::vector<unsigned char> data) {
    // The index is taken before the buffer is appended, so it is the one the new buffer will get.
    // Likewise the length must be read before data is moved away. Appending may move the model's
    // other buffers, so no reference to one may be held across this call.
    view.buffer = int(gltf.buffers.size());
    view.byteOffset = 0;
    view.byteLength = data.size();
    gltf.buffers.emplace_back().data = std::move(data);
}

// Replaces one meshopt view by its decoded bytes under the same view index, so accessors that name
// the view need no change.
void decode_meshopt_view(tinygltf::Model& gltf, std::size_t index, Budget& budget) {
    const tinygltf::Value& extension = gltf.bufferViews[index].extensions.at(MESHOPT);
    if (!extension.IsObject()) throw ReadFailure(ErrorKind::malformed, "a meshopt view's object");
    const std::uint64_t count = whole(extension, "count"), stride = whole(extension, "byteStride");
    const std::string mode = text(extension, "mode", ""),
                      filter = text(extension, "filter", "NONE");
    // The compressed bytes are found through the extension's own buffer, offset and length, not
    // those of the view, whose buffer may be a fallback without real data. Only the offset may be
    // left out, and then counts as 0.
    auto source = bytes_of(gltf, whole(extension, "buffer"), whole(extension, "byteOffset", 0),
                           whole(extension, "byteLength"));
    // The decoders take these as given and check them only in their debug builds.
    const bool attributes = mode == "ATTRIBUTES";
    // Vertex data needs a stride that is a multiple of 4 up to 256, index data one of 2 or 4
    // bytes. An unknown mode fails the second branch, and so does an absent one, which reads as
    // empty text.
    bool fits = attributes
                    ? stride > 0 && stride <= 256 && stride % 4 == 0
                    : (mode == "TRIANGLES" || mode == "INDICES") && (stride == 2 || stride == 4);
    // Triangles come as three indices each, so a count of 36 passes and 37 does not.
    if (mode == "TRIANGLES") fits = fits && count % 3 == 0;
    if (filter == "OCTAHEDRAL") fits = fits && attributes && (stride == 4 || stride == 8);
    if (filter == "QUATERNION") fits = fits && attributes && stride == 8;
    if (filter == "EXPONENTIAL") fits = fits && attributes;
    if (filter != "NONE" && filter != "OCTAHEDRAL" && filter != "QUATERNION" &&
        filter != "EXPONENTIAL") {
        fits = false;
    }
    if (!fits) throw ReadFailure(ErrorKind::malformed, "a meshopt view's mode, stride or filter");
    // The decoders write count times stride bytes, so the buffer is sized to exactly that: 100
    // elements of 12 bytes take 1200 from the budget.
    std::vector<unsigned char> decoded(budget.take(count, stride));
    const auto n = std::size_t(count), size = std::size_t(stride);
    int status =
        attributes
            ? meshopt_decodeVertexBuffer(decoded.data(), n, size, source.data(), source.size())
        : mode == "TRIANGLES"
            ? meshopt_decodeIndexBuffer(decoded.data(), n, size, source.data(), source.size())
            : meshopt_decodeIndexSequence(decoded.data(), n, size, source.data(), source.size());
    if (status != 0) throw ReadFailure(ErrorKind::malformed, "a meshopt view does not decode");
    // Filters rewrite the decoded values in place, keeping count and stride, and so must run after
    // decoding and before the buffer is handed over. At most one of them applies.
    if (filter == "OCTAHEDRAL") meshopt_decodeFilterOct(decoded.data(), n, size);
    if (filter == "QUATERNION") meshopt_decodeFilterQuat(decoded.data(), n, size);
    if (filter == "EXPONENTIAL") meshopt_decodeFilterExp(decoded.data(), n, size);
    hand_over(gltf, gltf.bufferViews[index], std::move(decoded));
}

template <class T>
void write_value(unsigned char* out, T value) {
    std::memcpy(out, &value, sizeof value);
}

// One Draco attribute's values, point by point, in the component type its accessor declares.
template <class T>
void convert(const draco::PointAttribute& attribute, std::size_t points, int components,
             unsigned char* out) {
    // Room for the 16 components of a 4x4 matrix, the largest glTF element. The caller refuses
    // larger component counts before calling.
    T values[16] = {};
    for (std::size_t i = 0; i < points; ++i) {
        // Points may share one stored value, so the point number is first mapped to a value index,
        // and that index is checked against the values the attribute holds.
        auto at = attribute.mapped_index(draco::PointIndex(std::uint32_t(i)));
        if (at.value() >= attribute.size() ||
            !attribute.ConvertValue<T>(at, std::int8_t(components), values)) {
            throw ReadFailure(ErrorKind::malformed, "a Draco attribute does not convert");
        }
        // Elements are packed without gaps: with three floats per point, point 2 starts at byte
        // 24. The caller's buffer must hold points times components values of T.
        std::memcpy(out + i * sizeof(T) * std::size_t(components), values,
                    sizeof(T) * std::size_t(components));
    }
}

// A new accessor like `accessor`, of `count` elements laid out tightly in a buffer of its own.
int decoded_accessor(tinygltf::Model& gltf, int accessor, std::size_t count,
                     std::vector<unsigned char> data) {
    // Works on a copy because other primitives may use the same accessor. Type, component type and
    // the other fields carry over; the sparse part is dropped so that its substitutions are not
    // laid over decoded values.
    tinygltf::Accessor copy = gltf.accessors[std::size_t(accessor)];
    copy.sparse = {};
    copy.byteOffset = 0;
    copy.count = count;
    // The index the view will have once the next line appends it.
    copy.bufferView = int(gltf.bufferViews.size());
    hand_over(gltf, gltf.bufferViews.emplace_back(), std::move(data));
    gltf.accessors.push_back(std::move(copy));
    return int(gltf.accessors.size() - 1);
}

// tinygltf's accessor numbers are signed and come from the file. The sign is tested before the
// cast, which would turn -1 into a huge index.
void check_accessor(const tinygltf::Model& gltf, int accessor) {
    if (accessor < 0 || std::size_t(accessor) >= gltf.accessors.size()) {
        throw ReadFailure(ErrorKind::malformed,
                          "a Draco primitive names an accessor that is not there");
    }
}

// Decodes one primitive's Draco data, checks it against the counts its accessors declare, and
// repoints its attributes and indices at new plain accessors. The extension is removed at the end,
// leaving an ordinary primitive.
void decode_draco_primitive(tinygltf::Model& gltf, tinygltf::Primitive& primitive, Budget& budget) {
    const tinygltf::Value& extension = primitive.extensions.at(DRACO);
    if (!extension.IsObject())
        throw ReadFailure(ErrorKind::malformed, "a Draco primitive's object");
    const tinygltf::Value& ids = extension.Get("attributes");
    const std::uint64_t view_index = whole(extension, "bufferView");
    if (view_index >= gltf.bufferViews.size() || !ids.IsObject()) {
        throw ReadFailure(ErrorKind::malformed, "a Draco primitive names no data");
    }
    const auto& view = gltf.bufferViews[std::size_t(view_index)];
    // A view without a buffer has index -1. It becomes the largest possible number, which bytes_of
    // refuses as naming no buffer.
    auto source = bytes_of(gltf, view.buffer < 0 ? UINT64_MAX : std::uint64_t(view.buffer),
                           view.byteOffset, view.byteLength);

    // What the glTF says the mesh decodes to is taken from the budget before Draco decodes it,
    // and what Draco decodes must be that.
    std::uint64_t points = 0;
    // A separate flag, because 0 is itself a count an accessor can declare and so cannot mean that
    // none has been seen yet.
    bool first = true;
    for (const std::string& name : ids.Keys()) {
        auto attribute = primitive.attributes.find(name);
        if (attribute == primitive.attributes.end() || !ids.Get(name).IsInt()) {
            throw ReadFailure(ErrorKind::malformed, "a Draco attribute is not the primitive's");
        }
        check_accessor(gltf, attribute->second);
        const auto& accessor = gltf.accessors[std::size_t(attribute->second)];
        if (!first && accessor.count != points) {
            throw ReadFailure(ErrorKind::malformed, "Draco attributes of different counts");
        }
        points = accessor.count, first = false;
    }
    if (primitive.indices >= 0) check_accessor(gltf, primitive.indices);

    draco::DecoderBuffer buffer;
    buffer.Init(reinterpret_cast<const char*>(source.data()), source.size());
    auto type = draco::Decoder::GetEncodedGeometryType(&buffer);
    if (!type.ok()) throw ReadFailure(ErrorKind::malformed, "a Draco mesh has no header");
    draco::Decoder decoder;
    std::unique_ptr<draco::PointCloud> cloud;
    // Points into the object that cloud owns, so it is taken before the move and must not outlive
    // cloud. It stays null for a point cloud, which is accepted only without indices, so the index
    // code below does not run with a null mesh.
    const draco::Mesh* mesh = nullptr;
    if (type.value() == draco::TRIANGULAR_MESH) {
        auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
        if (!decoded.ok()) throw ReadFailure(ErrorKind::malformed, "a Draco mesh does not decode");
        mesh = decoded.value().get();
        cloud = std::move(decoded).value();
    } else if (type.value() == draco::POINT_CLOUD && primitive.indices < 0) {
        auto decoded = decoder.DecodePointCloudFromBuffer(&buffer);
        if (!decoded.ok()) throw ReadFailure(ErrorKind::malformed, "a Draco cloud does not decode");
        cloud = std::move(decoded).value();
    } else {
        throw ReadFailure(ErrorKind::malformed, "a Draco buffer of an unknown kind");
    }
    // The conversion loop runs over the declared number of points, so it must be the decoded
    // number as well. With no attributes listed, points is still 0 and a mesh that has points is
    // refused.
    if (cloud->num_points() != points) {
        throw ReadFailure(ErrorKind::malformed, "a Draco mesh holds other points than declared");
    }

    for (const std::string& name : ids.Keys()) {
        // A reference into the primitive's map, so that assigning to it at the end of the pass
        // repoints the attribute.
        int& accessor_index = primitive.attributes[name];
        const auto& accessor = gltf.accessors[std::size_t(accessor_index)];
        const draco::PointAttribute* attribute =
            cloud->GetAttributeByUniqueId(std::uint32_t(ids.Get(name).Get<int>()));
        const int components = tinygltf::GetNumComponentsInType(std::uint32_t(accessor.type));
        const int size = tinygltf::GetComponentSizeInBytes(std::uint32_t(accessor.componentType));
        if (attribute == nullptr || components <= 0 || components > 16 || size <= 0) {
            throw ReadFailure(ErrorKind::malformed, "a Draco attribute is not there");
        }
        std::vector<unsigned char> data(budget.take(points, std::uint64_t(components) * size));
        const auto n = std::size_t(points);
        // The output takes the component type the accessor declares, since the copied accessor
        // keeps that type. A type with a known size but no case here, such as double, ends in the
        // default.
        switch (accessor.componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT:
                convert<float>(*attribute, n, components, data.data());
                break;
            case TINYGLTF_COMPONENT_TYPE_BYTE:
                convert<std::int8_t>(*attribute, n, components, data.data());
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                convert<std::uint8_t>(*attribute, n, components, data.data());
                break;
            case TINYGLTF_COMPONENT_TYPE_SHORT:
                convert<std::int16_t>(*attribute, n, components, data.data());
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
                convert<std::uint16_t>(*attribute, n, components, data.data());
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
                convert<std::uint32_t>(*attribute, n, components, data.data());
                break;
            default:
                throw ReadFailure(ErrorKind::malformed, "a Draco attribute's component type");
        }
        // Appends to gltf.accessors, which may move its elements: the accessor reference above
        // must not be used after this call.
        accessor_index = decoded_accessor(gltf, accessor_index, n, std::move(data));
    }

    if (primitive.indices >= 0) {
        const auto& accessor = gltf.accessors[std::size_t(primitive.indices)];
        const int size = tinygltf::GetComponentSizeInBytes(std::uint32_t(accessor.componentType));
        // Three indices per triangle, so 12 faces must meet an accessor that declares 36.
        const std::uint64_t corners = std::uint64_t(mesh->num_faces()) * 3;
        if (corners != accessor.count || (size != 1 && size != 2 && size != 4)) {
            throw ReadFailure(ErrorKind::malformed, "a Draco mesh holds other faces than declared");
        }
        std::vector<unsigned char> data(budget.take(corners, std::uint64_t(size)));
        unsigned char* out = data.data();
        for (draco::FaceIndex f(0); f < mesh->num_faces(); ++f) {
            // The output pointer advances by one index per corner, so the faces land back to back
            // in Draco's order.
            for (int k = 0; k < 3; ++k, out += size) {
                std::uint32_t value = mesh->face(f)[k].value();
                if (size == 1) write_value(out, std::uint8_t(value));
                if (size == 2) write_value(out, std::uint16_t(value));
                if (size == 4) write_value(out, value);
            }
        }
        primitive.indices =
            decoded_accessor(gltf, primitive.indices, std::size_t(corners), std::move(data));
    }
    // Comes last because extension and ids refer into the entry erased here.
    primitive.extensions.erase(DRACO);
}

#endif

}  // namespace

// Returns the whole file rewritten, or nothing when no edit was needed or its JSON could not be
// used; the caller then goes on with the original bytes.
std::optional<std::string> with_fallback_stand_ins(std::span<const unsigned char> file,
                                                   bool binary) {
    std::string_view json_text;
    std::size_t rest_start = 0, rest_end = 0;
    if (binary) {
        // The container is checked before this; its JSON chunk is taken as it declares itself.
        if (file.size() < 20) return std::nullopt;
        // The declared length is capped at the real size, and bytes after it are not carried over.
        // For a file of 200 bytes declaring 180 and a JSON chunk of 100, the rest runs from 120 to
        // 180.
        const std::size_t length = std::min<std::size_t>(u32_at(file, 8), file.size());
        const std::size_t json_length = u32_at(file, 12);
        // A container that declares itself shorter than its own header is tinygltf's to refuse.
        if (length < 20 || json_length > length - 20) return std::nullopt;
        json_text = {reinterpret_cast<const char*>(file.data()) + 20, json_length};
        rest_start = 20 + json_length, rest_end = length;
    } else {
        json_text = {reinterpret_cast<const char*>(file.data()), file.size()};
    }
    // A plain text search spares files that name neither extension the cost of parsing.
    if (json_text.find(MESHOPT) == std::string_view::npos &&
        json_text.find(DRACO) == std::string_view::npos) {
        return std::nullopt;
    }
    // With exceptions turned off, broken JSON gives a discarded value, which the next line tests.
    nlohmann::json json = nlohmann::json::parse(json_text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;  // tinygltf says why
    bool changed = false;
    auto buffers = json.find("buffers");
    if (buffers != json.end() && buffers->is_array()) {
        for (auto& buffer : *buffers) {
            if (!is_fallback(buffer)) continue;
            // Four bytes of data of its own: enough for tinygltf, and no view may read from it.
            buffer["uri"] = "data:application/octet-stream;base64,AAAAAA==";
            buffer["byteLength"] = 4;
            changed = true;
        }
    }
    // The call stands on the left so that it runs even when a buffer was already changed; the
    // other way round, || would skip it.
    changed = with_draco_index_views(json) || changed;
    if (!changed) return std::nullopt;
    // Invalid UTF-8 inside strings is replaced, where the default handler would throw.
    std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!binary) return text;
    while (text.size() % 4 != 0) text.push_back(' ');
    // The text has been padded with spaces to a multiple of 4, as GLB chunks require, before its
    // size goes into the header: 101 bytes become 104, and with 60 bytes of rest the total is 20 +
    // 104 + 60 = 184.
    std::string out;
    out.reserve(20 + text.size() + (rest_end - rest_start));
    out.append("glTF");
    put_u32(out, 2);
    put_u32(out, std::uint32_t(20 + text.size() + (rest_end - rest_start)));
    put_u32(out, std::uint32_t(text.size()));
    put_u32(out, 0x4e4f534a);  // "JSON"
    out.append(text);
    // The chunks after the JSON follow byte for byte with their own headers, so they need no new
    // lengths.
    out.append(reinterpret_cast<const char*>(file.data()) + rest_start, rest_end - rest_start);
    return out;
}

void decode_compressed(tinygltf::Model& gltf, std::uint64_t budget) {
#if VORN_THUMB_COMPRESSED_GLTF
    Budget left(budget);
    // Meshopt views go first, so a Draco primitive that reads from such a view gets its decoded
    // bytes. Decoding a view appends buffers but no views, so the loop bound holds.
    for (std::size_t i = 0; i < gltf.bufferViews.size(); ++i) {
        if (gltf.bufferViews[i].extensions.count(MESHOPT)) decode_meshopt_view(gltf, i, left);
    }
    // Decoding a primitive appends accessors, views and buffers but leaves the list of meshes
    // alone, so these references stay valid.
    for (auto& mesh : gltf.meshes) {
        for (auto& primitive : mesh.primitives) {
            if (primitive.extensions.count(DRACO)) decode_draco_primitive(gltf, primitive, left);
        }
    }
#else
    // A build without the decoders (the Windows build's) names what it cannot read.
    (void)budget;
    // The first compressed view or primitive found ends the read, with views looked at before
    // primitives.
    for (const auto& view : gltf.bufferViews) {
        if (view.extensions.count(MESHOPT))
            throw ReadFailure(ErrorKind::unsupported_extension, MESHOPT);
    }
    for (const auto& mesh : gltf.meshes) {
        for (const auto& primitive : mesh.primitives) {
            if (primitive.extensions.count(DRACO)) {
                throw ReadFailure(ErrorKind::unsupported_extension, DRACO);
            }
        }
    }
#endif
}

}  // namespace vorn::thumb
