// STL, binary and text, read by hand. Binary or text is decided as the viewer's parser decides
// it: a length that matches the binary header's triangle count is binary; otherwise "solid" in
// the first bytes means text.
#include <fast_float/fast_float.h>

#include <cstring>
#include <vector>

#include "readers.h"

namespace vorn::thumb {
namespace {

// 80 bytes of free header text followed by the 32-bit triangle count.
constexpr std::size_t HEADER = 84;
// A normal of 12 bytes, three corners of 12 bytes each and 2 attribute bytes.
constexpr std::size_t RECORD = 50;

float le_float(const unsigned char* p) {
    float v;
    // Copied rather than read through a float pointer, because records of 50 bytes leave most
    // floats unaligned.
    std::memcpy(&v, p, 4);  // x86-64 and every platform we build for are little-endian
    return v;
}

std::uint32_t le_u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

bool is_binary(Bytes bytes) {
    // The product is taken in 64 bits, as a 32-bit count times 50 would wrap. Two triangles need
    // 84 + 2 * 50 = 184 bytes exactly.
    if (bytes.size() >= HEADER &&
        HEADER + std::uint64_t(le_u32(bytes.data() + 80)) * RECORD == bytes.size()) {
        return true;
    }
    static constexpr char SOLID[] = "solid";
    // The word may start at any of the first five bytes, so a short prefix such as a byte order
    // mark does not hide it.
    for (std::size_t offset = 0; offset < 5; ++offset) {
        if (bytes.size() >= offset + 5 && std::memcmp(bytes.data() + offset, SOLID, 5) == 0) {
            return false;
        }
    }
    // Neither test matched, so the bytes go to read_binary(), which throws if they are too short
    // for their count.
    return true;
}

// Hands `count` records to the sink and adds them to the stats; false when time ran out.
bool take_records(const unsigned char* records, std::size_t count, TriangleSink& sink,
                  PartStats& stats) {
    for (std::size_t i = 0; i < count; ++i) {
        // Skips the record's normal; the two attribute bytes at its end are not read either.
        const unsigned char* r = records + i * RECORD + 12;
        Vec3 p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = {le_float(r + 12 * k), le_float(r + 12 * k + 4), le_float(r + 12 * k + 8)};
            stats.box.add(p[k]);
        }
        // Corners are counted per triangle, not shared. The stats grow before the sink is asked,
        // so a triangle it refuses is still counted.
        stats.vertices += 3;
        stats.faces += 1;
        if (!sink.add(p[0], p[1], p[2], DEFAULT_COLOUR)) return false;
    }
    return true;
}

void read_binary(Bytes bytes, TriangleSink& sink, PartStats& stats) {
    if (bytes.size() < HEADER) throw ReadFailure(ErrorKind::truncated, "no binary STL header");
    std::uint64_t count = le_u32(bytes.data() + 80);
    // Unlike is_binary(), this lets bytes after the last record pass; only a file too short for
    // its count fails.
    if (HEADER + count * RECORD > bytes.size()) {
        throw ReadFailure(ErrorKind::truncated,
                          "the header announces " + std::to_string(count) + " triangles");
    }
    sink.expect(count);
    take_records(bytes.data() + HEADER, count, sink, stats);
}

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Scans word by word and acts on "vertex" alone, so facet, normal and loop words are passed over
// without checking their structure. Each third vertex completes a triangle.
void read_text(Bytes bytes, TriangleSink& sink, PartStats& stats) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* end = p + bytes.size();
    Vec3 corners[3];
    int corner = 0;
    while (p < end) {
        while (p < end && is_space(*p)) ++p;
        const char* word = p;
        while (p < end && !is_space(*p)) ++p;
        if (p - word != 6 || std::memcmp(word, "vertex", 6) != 0) continue;
        float v[3];
        for (float& value : v) {
            while (p < end && is_space(*p)) ++p;
            // from_chars does not skip leading white space itself, hence the loop before it.
            auto result = fast_float::from_chars(p, end, value);
            if (result.ec != std::errc()) {
                throw ReadFailure(ErrorKind::malformed,
                                  "a vertex of the text STL is not three "
                                  "numbers");
            }
            p = result.ptr;
        }
        corners[corner] = {v[0], v[1], v[2]};
        stats.box.add(corners[corner]);
        stats.vertices += 1;
        if (++corner == 3) {
            corner = 0;
            stats.faces += 1;
            if (!sink.add(corners[0], corners[1], corners[2], DEFAULT_COLOUR)) return;
        }
    }
}

}  // namespace

void read_stl(Bytes bytes, TriangleSink& sink, Model& model) {
    model.up = UpAxis::z;
    // The reference stays valid because nothing else is appended to model.parts while this part is
    // read.
    PartStats& stats = model.parts.emplace_back();
    if (is_binary(bytes)) {
        read_binary(bytes, sink, stats);
    } else {
        read_text(bytes, sink, stats);
    }
}

bool read_binary_stl_stream(std::FILE* file, std::uint64_t size, TriangleSink& sink, Model& model) {
    unsigned char header[HEADER];
    if (size < HEADER || std::fread(header, 1, HEADER, file) != HEADER) return false;
    std::uint64_t count = le_u32(header + 80);
    // Returning false here or above leaves the sink and the model untouched, so the caller can
    // still read the file another way; the file position may have moved past the header, though.
    if (HEADER + count * RECORD != size) return false;
    model.up = UpAxis::z;
    PartStats& stats = model.parts.emplace_back();
    sink.expect(count);
    constexpr std::size_t RECORDS_PER_CHUNK = 1 << 16;
    // 65536 records of 50 bytes make a buffer of about 3.3 MB, whatever the file's size.
    std::vector<unsigned char> chunk(RECORDS_PER_CHUNK * RECORD);
    while (count > 0) {
        std::size_t n = count < RECORDS_PER_CHUNK ? std::size_t(count) : RECORDS_PER_CHUNK;
        // With RECORD as the element size, fread counts whole records, so a partly read one also
        // shows up as a shortfall.
        if (std::fread(chunk.data(), RECORD, n, file) != n) {
            throw ReadFailure(ErrorKind::truncated, "the file shrank while it was read");
        }
        // Still true when the sink stops early: the file was a binary STL, and false would tell
        // the caller to read it again whole.
        if (!take_records(chunk.data(), n, sink, stats)) return true;
        count -= n;
    }
    return true;
}

}  // namespace vorn::thumb
