// OBJ, read by hand in one pass: positions ("v"), faces ("f", fan-triangulated as the viewer's
// parser does), lines and points. Material libraries are never read, and every face is drawn in
// the default colour, as the viewer draws it. A file without any face is a cloud, as the viewer
// reads it: of its "p" points, or of all its positions when it names no points and no lines.
// Reading by hand instead of through tinyobjloader halves the time and the memory of a big file,
// since nothing but the positions is kept.
#include <fast_float/fast_float.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "readers.h"

namespace vorn::thumb {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

class Line {
  public:
    Line(const char* p, const char* end) : p_(p), end_(end) {}

    std::string_view word() {
        skip_blanks();
        const char* start = p_;
        while (p_ < end_ && !is_blank(*p_)) ++p_;
        return {start, std::size_t(p_ - start)};
    }

    // A number, NaN when the text is not one (the viewer's parser gives NaN too).
    float number() {
        skip_blanks();
        float value = std::numeric_limits<float>::quiet_NaN();
        if (p_ < end_ && *p_ == '+') ++p_;
        auto result = fast_float::from_chars(p_, end_, value);
        if (result.ec != std::errc()) {
            while (p_ < end_ && !is_blank(*p_)) ++p_;
            return std::numeric_limits<float>::quiet_NaN();
        }
        p_ = result.ptr;
        return value;
    }

    // The position index of the next "v", "v/vt", "v//vn" or "v/vt/vn" reference, counted from
    // the end when negative; nothing at the end of the line.
    std::optional<std::int64_t> reference() {
        std::string_view text = word();
        if (text.empty()) return std::nullopt;
        std::int64_t index = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), index);
        if (result.ec != std::errc()) {
            throw ReadFailure(ErrorKind::malformed, "a face or line names no vertex");
        }
        return index;
    }

  private:
    void skip_blanks() {
        while (p_ < end_ && is_blank(*p_)) ++p_;
    }
    const char* p_;
    const char* end_;
};

}  // namespace

void read_obj(Bytes bytes, TriangleSink& sink, Model& model) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* end = p + bytes.size();
    std::vector<Vec3> positions;
    PartStats& stats = model.parts.emplace_back();
    std::uint64_t line_corners = 0, point_corners = 0;
    bool has_faces = false;
    std::vector<std::uint32_t> corners;
    auto resolve = [&](std::int64_t index) -> std::uint32_t {
        std::int64_t count = std::int64_t(positions.size());
        std::int64_t zero_based = index > 0 ? index - 1 : count + index;
        if (index == 0 || zero_based < 0 || zero_based >= count) {
            throw ReadFailure(ErrorKind::malformed, "a face names a vertex that is not there");
        }
        return std::uint32_t(zero_based);
    };
    while (p < end) {
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (line_end == nullptr) line_end = end;
        Line line(p, line_end);
        p = line_end + 1;
        std::string_view keyword = line.word();
        if (keyword == "v") {
            Vec3 v{line.number(), line.number(), line.number()};
            positions.push_back(v);
        } else if (keyword == "f" || keyword == "l" || keyword == "p") {
            corners.clear();
            while (auto index = line.reference()) corners.push_back(resolve(*index));
            for (std::uint32_t corner : corners) stats.box.add(positions[corner]);
            if (keyword == "l") {
                line_corners += corners.size();
                continue;
            }
            if (keyword == "p") {
                point_corners += corners.size();
                // Drawn only if no face follows, so they are handed over as they come.
                for (std::uint32_t corner : corners) {
                    if (!has_faces && !sink.add_point(positions[corner], DEFAULT_COLOUR)) {
                        model.partial = true;
                        return;
                    }
                }
                continue;
            }
            if (!has_faces) sink.discard_points();
            has_faces = true;
            for (std::size_t i = 2; i < corners.size(); ++i) {
                ++stats.faces;
                if (!sink.add(positions[corners[0]], positions[corners[i - 1]],
                              positions[corners[i]], DEFAULT_COLOUR)) {
                    model.partial = true;
                    return;
                }
            }
        }
    }
    std::uint64_t loose = line_corners + point_corners;
    if (!has_faces && loose == 0) {
        // Positions alone: every one of them is a point.
        sink.expect_points(positions.size());
        for (const Vec3& v : positions) {
            stats.box.add(v);
            if (!sink.add_point(v, DEFAULT_COLOUR)) {
                model.partial = true;
                return;
            }
        }
        stats.vertices = stats.points = positions.size();
        return;
    }
    // The viewer counts every position of its unindexed geometries, lines and points too, and
    // rounds the face total once; without faces, the points are points and only the lines count
    // as faces.
    stats.vertices = 3 * stats.faces + loose;
    if (has_faces) {
        stats.faces += (loose * 2 + 3) / 6;
    } else {
        stats.faces = (line_corners * 2 + 3) / 6;
        stats.points = point_corners;
    }
}

}  // namespace vorn::thumb
