// PLY, text and binary of either byte order, read by hand. Only the vertex positions and the
// faces are drawn; like the viewer, every face is drawn in the default colour, and a file without
// faces is a cloud of its vertices in their own colours (red, green, blue) when it has them.
#include <fast_float/fast_float.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "readers.h"

namespace vorn::thumb {
namespace {

enum class Format { ascii, little, big };

enum class Type { i8, u8, i16, u16, i32, u32, f32, f64 };

// For a list, `type` is the type of the items and `count_type` that of the length stored before
// them; for a single value `count_type` is unused.
struct Property {
    std::string name;
    Type type = Type::f32;
    bool is_list = false;
    Type count_type = Type::u8;
};

struct Element {
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> properties;
};

// Old and new type names are equal, so "uchar" and "uint8" both give u8. An unknown name has to
// stop the reading, since without a width the values after it in a binary body could not be found.
Type parse_type(const std::string& word) {
    if (word == "char" || word == "int8") return Type::i8;
    if (word == "uchar" || word == "uint8") return Type::u8;
    if (word == "short" || word == "int16") return Type::i16;
    if (word == "ushort" || word == "uint16") return Type::u16;
    if (word == "int" || word == "int32") return Type::i32;
    if (word == "uint" || word == "uint32") return Type::u32;
    if (word == "float" || word == "float32") return Type::f32;
    if (word == "double" || word == "float64") return Type::f64;
    throw ReadFailure(ErrorKind::malformed, "unknown PLY property type \"" + word + "\"");
}

// Bytes one value takes in a binary body; text values have no fixed width and never come here.
std::size_t type_size(Type t) {
    switch (t) {
        case Type::i8:
        case Type::u8:
            return 1;
        case Type::i16:
        case Type::u16:
            return 2;
        case Type::i32:
        case Type::u32:
        case Type::f32:
            return 4;
        case Type::f64:
            return 8;
    }
    return 4;
}

// The carriage return counts as a blank, so a header with CRLF line ends yields clean words:
// "format ascii 1.0\r" gives "format", "ascii" and "1.0". Runs of blanks yield no empty words.
std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word must be digits that fit in 64 bits: "12x" fails because parsing stops before its
// end, and "-1" fails because an unsigned parse takes no sign.
std::uint64_t parse_count(const std::string& word) {
    std::uint64_t value = 0;
    auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    if (result.ec != std::errc() || result.ptr != word.data() + word.size()) {
        throw ReadFailure(ErrorKind::malformed, "PLY element count \"" + word + "\"");
    }
    return value;
}

// Reads property values one by one from the body, text or binary.
class BodyReader {
  public:
    // Keeps pointers into the caller's bytes and copies nothing, so those bytes must outlive the
    // reader. There is no seeking: values have to be read or skipped in exactly the order the
    // header declares.
    BodyReader(Bytes body, Format format)
        : p_(body.data()), end_(p_ + body.size()), format_(format) {}

    // A double holds every one of these types exactly, 32-bit integers included, so one return
    // type serves them all. In a text body `type` is ignored and the number is taken as written.
    double read(Type type) {
        if (format_ == Format::ascii) return read_text();
        std::size_t size = type_size(type);
        if (std::size_t(end_ - p_) < size) throw ReadFailure(ErrorKind::truncated, "PLY body");
        unsigned char b[8];
        std::memcpy(b, p_, size);
        p_ += size;
        // True exactly when the byte orders of file and machine differ: a big-endian file on a
        // little-endian machine compares true with true, a little-endian file on a big-endian one
        // false with false. One-byte values are unchanged by the reversal.
        if ((format_ == Format::big) == (std::endian::native == std::endian::little)) {
            std::reverse(b, b + size);
        }
        switch (type) {
            case Type::i8:
                return std::int8_t(b[0]);
            case Type::u8:
                return b[0];
            case Type::i16:
                return from<std::int16_t>(b);
            case Type::u16:
                return from<std::uint16_t>(b);
            case Type::i32:
                return from<std::int32_t>(b);
            case Type::u32:
                return from<std::uint32_t>(b);
            case Type::f32:
                return from<float>(b);
            case Type::f64:
                return from<double>(b);
        }
        return 0;
    }

    // The length is checked before the pointer moves, so `p_` never passes `end_`.
    void skip_bytes(std::uint64_t n) {
        if (std::uint64_t(end_ - p_) < n) throw ReadFailure(ErrorKind::truncated, "PLY body");
        p_ += n;
    }

  private:
    template <class T>
    static double from(const unsigned char* b) {
        T v;
        std::memcpy(&v, b, sizeof v);
        return double(v);
    }

    // Line ends are blanks like any other, so a row may span several lines or share one; only the
    // declared counts decide where a row stops.
    double read_text() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
        if (p_ == end_) throw ReadFailure(ErrorKind::truncated, "PLY body");
        double value = 0;
        auto result = fast_float::from_chars(reinterpret_cast<const char*>(p_),
                                             reinterpret_cast<const char*>(end_), value);
        if (result.ec != std::errc()) {
            throw ReadFailure(ErrorKind::malformed, "a PLY value is not a number");
        }
        p_ = reinterpret_cast<const unsigned char*>(result.ptr);
        return value;
    }

    const unsigned char* p_;
    const unsigned char* end_;
    Format format_;
};

// The loader divides every colour value by 255, whatever its type, and the screen shows the
// result as the sRGB colour it was read as.
Colour colour_of(const std::vector<double>& values, const int (&rgb)[3]) {
    // Starts opaque. The three entries of `rgb` are used as indexes unchecked, so this may be
    // called only when all three colours were found.
    Colour colour = 0xff000000u;
    for (int k = 0; k < 3; ++k) {
        // Written so that a value that is not a number comes out as 0.
        double value = values[std::size_t(rgb[k])];
        value = value > 0 ? std::min(value, 255.0) : 0.0;
        // Adding a half rounds to the nearest whole: 127.6 becomes 128, and the largest value,
        // 255.5, is cut to 255 and still fits its byte. Red (k = 0) lands in the lowest byte, as
        // Colour wants it.
        colour |= Colour(value + 0.5) << (8 * k);
    }
    return colour;
}

}  // namespace

// Parses the header into a list of elements, then walks the body once in that order, handing
// triangles or points to the sink as they are read. When the sink refuses one, the method marks
// the model partial and returns at once, leaving the counts in `stats` at 0; finish() can still
// use what the sink holds.
void read_ply(Bytes bytes, TriangleSink& sink, Model& model) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!text.starts_with("ply")) throw ReadFailure(ErrorKind::malformed, "no \"ply\" signature");
    std::size_t header_end = text.find("end_header");
    if (header_end == std::string_view::npos) {
        throw ReadFailure(ErrorKind::truncated, "the PLY header has no end");
    }
    // The body begins right after the newline that ends the "end_header" line. Nothing more is
    // trimmed, since in a binary body the next byte may be data that merely looks like a blank.
    // Without a newline the body is empty.
    std::size_t body_start = text.find('\n', header_end);
    if (body_start == std::string_view::npos)
        body_start = text.size();
    else
        ++body_start;

    Format format = Format::ascii;
    bool has_format = false;
    std::vector<Element> elements;
    std::size_t line_start = 0;
    while (line_start < header_end) {
        // find() gives npos when no newline is left, and npos is the largest value, so the minimum
        // falls back to the end of the header.
        std::size_t line_end = std::min(text.find('\n', line_start), header_end);
        auto words = split_words(text.substr(line_start, line_end - line_start));
        line_start = line_end + 1;
        if (words.empty()) continue;
        // Lines that match none of these keywords, such as "ply" and "comment", are passed over.
        if (words[0] == "format" && words.size() >= 2) {
            has_format = true;
            if (words[1] == "ascii")
                format = Format::ascii;
            else if (words[1] == "binary_little_endian")
                format = Format::little;
            else if (words[1] == "binary_big_endian")
                format = Format::big;
            else
                throw ReadFailure(ErrorKind::malformed, "PLY format \"" + words[1] + "\"");
        } else if (words[0] == "element" && words.size() >= 3) {
            elements.push_back({words[1], parse_count(words[2]), {}});
        } else if (words[0] == "property" && !elements.empty()) {
            Property property;
            if (words.size() >= 5 && words[1] == "list") {
                // "property list uchar int vertex_indices" splits into five words: the length type
                // is words[2], the item type words[3] and the name words[4].
                property = {words[4], parse_type(words[3]), true, parse_type(words[2])};
            } else if (words.size() >= 3) {
                property = {words[2], parse_type(words[1])};
            } else {
                throw ReadFailure(ErrorKind::malformed, "a PLY property line is incomplete");
            }
            // A property belongs to the element declared last, so the order of these lines is the
            // layout of one row in the body.
            elements.back().properties.push_back(property);
        }
    }
    // Needed because `format` starts as ascii, and a binary body would otherwise be read as text.
    if (!has_format) throw ReadFailure(ErrorKind::malformed, "the PLY header names no format");

    // The viewer's rule: a file is a cloud unless it declares at least one face.
    const bool cloud = std::none_of(elements.begin(), elements.end(), [](const Element& e) {
        // Settled from the header alone, because vertices are handed over as points while they are
        // read, usually before any face row is reached. An "element face 0" still leaves a cloud.
        return e.name == "face" && e.count > 0;
    });

    BodyReader body(bytes.subspan(std::min(body_start, bytes.size())), format);
    std::vector<Vec3> vertices;
    std::uint64_t triangle_count = 0;
    bool faces_carry_more = false;  // per-face colours and the like make the viewer unindex
    bool has_faces = false;
    // A reference into `model.parts`: adding another part while it is in use could leave it
    // dangling.
    PartStats& stats = model.parts.emplace_back();
    std::vector<double> values;
    for (const Element& element : elements) {
        bool is_vertex = element.name == "vertex";
        bool is_face = element.name == "face";
        // Positions of the wanted properties within a row; -1 means the element does not have that
        // property.
        int xyz[3] = {-1, -1, -1};
        int rgb[3] = {-1, -1, -1};
        int indices = -1;
        for (std::size_t i = 0; i < element.properties.size(); ++i) {
            const std::string& name = element.properties[i].name;
            if (is_vertex && name.size() == 1 && name[0] >= 'x' && name[0] <= 'z') {
                // The letter gives the axis: 'x' is 0, 'y' is 1 and 'z' is 2.
                xyz[name[0] - 'x'] = int(i);
            }
            if (is_vertex && !element.properties[i].is_list) {
                if (name == "red") rgb[0] = int(i);
                if (name == "green") rgb[1] = int(i);
                if (name == "blue") rgb[2] = int(i);
            }
            if (is_face && (name == "vertex_indices" || name == "vertex_index") &&
                element.properties[i].is_list) {
                indices = int(i);
            } else if (is_face) {
                // Everything on a face besides its index list comes here, and so does a property
                // with the right name that is not a list.
                faces_carry_more = true;
            }
        }
        // The viewer's loader takes colours only when all three are there.
        const bool coloured = rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0;
        if (is_vertex) {
            // A count beyond what the body could hold is a lie; do not reserve for it.
            if (element.count <= bytes.size()) {
                vertices.reserve(element.count);
                if (cloud) sink.expect_points(element.count);
            }
        }
        if (is_face) has_faces = element.count > 0;
        // Rows without properties take no bytes, so only the file's size can bound their count.
        if (element.properties.empty() && element.count > bytes.size()) {
            throw ReadFailure(ErrorKind::malformed,
                              "a PLY element without properties declares more rows than the file "
                              "has bytes");
        }
        // One slot per property in declared order, which is what `xyz` and `rgb` index. Each row
        // overwrites the slots of its single values; list items are not stored here.
        values.resize(element.properties.size());
        for (std::uint64_t n = 0; n < element.count; ++n) {
            // Unused properties must be consumed too, because the next value starts where the last
            // one ended.
            for (std::size_t i = 0; i < element.properties.size(); ++i) {
                const Property& property = element.properties[i];
                if (!property.is_list) {
                    values[i] = body.read(property.type);
                    continue;
                }
                double length = body.read(property.count_type);
                if (length < 0 || length > 1e6) {
                    throw ReadFailure(ErrorKind::malformed, "a PLY list length is out of range");
                }
                std::uint64_t items = std::uint64_t(length);
                // Lists other than the face indices are passed over. Text items vary in width and
                // have to be parsed one by one, while binary ones are jumped in one step: three
                // int items are 12 bytes.
                if (int(i) != indices) {
                    if (format == Format::ascii) {
                        for (std::uint64_t k = 0; k < items; ++k) body.read(property.type);
                    } else {
                        body.skip_bytes(items * type_size(property.type));
                    }
                    continue;
                }
                // A polygon becomes a fan around its first corner: the indices 5 6 7 8 give the
                // triangles 5 6 7 and 5 7 8. A list of one or two indices draws nothing, though
                // its indices are still checked.
                std::uint32_t first = 0, previous = 0;
                for (std::uint64_t k = 0; k < items; ++k) {
                    double raw = body.read(property.type);
                    // Compared with the vertices read so far, so the vertex element has to come
                    // before the faces. With 8 vertices, 7 is accepted and 8 is refused.
                    if (raw < 0 || raw >= double(vertices.size())) {
                        throw ReadFailure(ErrorKind::malformed,
                                          "a PLY face names a vertex that is not there");
                    }
                    auto index = std::uint32_t(raw);
                    if (k == 0) first = index;
                    if (k >= 2) {
                        ++triangle_count;
                        if (!sink.add(vertices[first], vertices[previous], vertices[index],
                                      DEFAULT_COLOUR)) {
                            model.partial = true;
                            return;
                        }
                    }
                    previous = index;
                }
            }
            if (is_vertex) {
                // A missing axis becomes 0, so a file with only x and y lies flat in the plane z =
                // 0.
                Vec3 v{xyz[0] >= 0 ? float(values[xyz[0]]) : 0.f,
                       xyz[1] >= 0 ? float(values[xyz[1]]) : 0.f,
                       xyz[2] >= 0 ? float(values[xyz[2]]) : 0.f};
                vertices.push_back(v);
                // The box covers every vertex, including those that no face uses.
                stats.box.add(v);
                if (cloud &&
                    !sink.add_point(v, coloured ? colour_of(values, rgb) : DEFAULT_COLOUR)) {
                    model.partial = true;
                    return;
                }
            }
        }
    }
    bool indexed = has_faces && !faces_carry_more;
    // For one quad with plain indices this gives its 4 vertices; if the face also carries a
    // colour, its 2 triangles count as 6.
    stats.vertices = indexed || !has_faces ? vertices.size() : 3 * triangle_count;
    stats.faces = has_faces ? triangle_count : 0;
    // The file's own count, even if the sink kept only a sample; render() derives the size of a
    // drawn point from it.
    if (cloud) stats.points = vertices.size();
}

}  // namespace vorn::thumb
