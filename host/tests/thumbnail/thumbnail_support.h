// Helpers of the thumbnailer's tests: a scratch folder, files and zip packages made on the spot,
// and looks at a picture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "image.h"
#include "thumbnail_locations.h"

namespace vorn::thumb::test {

// Owns one folder under the system's temporary directory for as long as the object lives. It can't
// be copied, because the first copy to die would delete the folder under the other.
class Scratch {
  public:
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorn-thumb-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer it is given, so pattern has to be writable
        // and path_ is taken from it only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Scratch() {
        // The overload with an error code reports a failed removal there instead of throwing,
        // which a destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Writes the bytes as they are, zero bytes included, since the length comes from the view. The
    // stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is returned.
    std::string file(const std::string& name, std::string_view bytes) const {
        std::string path = (path_ / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& dir() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A file that is missing or empty gives an empty string.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A zip of (name, content) entries in this order; deflated unless `stored`.
inline std::string zip_bytes(const Scratch& scratch,
                             const std::vector<std::pair<std::string, std::string>>& entries,
                             bool stored = false) {
    // Each call in the same scratch folder builds its package under this one name. Results don't
    // disturb each other, because the caller gets the bytes and not the path.
    std::string path = scratch.path("package.zip");
    std::filesystem::remove(path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& [name, content] : entries) {
        // The last argument 0 leaves the buffer with its owner, and libzip reads it only in
        // zip_close. The loop therefore binds by reference: a copy of content would be gone by
        // then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, zip_uint64_t(index),
                                 stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    // The entries are compressed and written here, so this is where a bad source or a full disk
    // shows up.
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    return read_file(path);
}

inline const std::string CORE_NS = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
inline const std::string PRODUCTION_NS =
    "http://schemas.microsoft.com/3dmanufacturing/production/2015/06";

// The body goes in as raw XML, so it may hold no element, one or several.
inline std::string relationships(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           body + "</Relationships>";
}

inline const std::string ROOT_RELATIONSHIP =
    "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>";

// A box mesh from (0,0,0) to size, as 3MF mesh XML.
inline std::string box_mesh(float x, float y, float z) {
    std::ostringstream s;
    s << "<mesh><vertices>";
    // The bits of i choose the corner: bit 0 takes x, bit 1 y and bit 2 z. Corner 5 is binary 101,
    // so it lies at (x, 0, z). The quads below use this numbering, which differs from the one in
    // box_stl.
    for (int i = 0; i < 8; ++i) {
        s << "<vertex x=\"" << (i & 1 ? x : 0) << "\" y=\"" << (i & 2 ? y : 0) << "\" z=\""
          << (i & 4 ? z : 0) << "\"/>";
    }
    s << "</vertices><triangles>";
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {1, 3, 7, 5}, {0, 4, 6, 2}};
    // Each quad becomes two triangles that share its first and third corner: {0, 2, 3, 1} gives
    // 0-2-3 and 0-3-1.
    for (const auto& q : quads) {
        s << "<triangle v1=\"" << q[0] << "\" v2=\"" << q[1] << "\" v3=\"" << q[2] << "\"/>"
          << "<triangle v1=\"" << q[0] << "\" v2=\"" << q[2] << "\" v3=\"" << q[3] << "\"/>";
    }
    s << "</triangles></mesh>";
    return s.str();
}

// The prolog lands between the XML declaration and the root element, where XML allows a document
// type or a comment. Resources and build are inserted unescaped, so they must be XML already.
inline std::string model_xml(const std::string& resources, const std::string& build,
                             const std::string& prolog = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog +
           "<model unit=\"millimeter\" xmlns=\"" + CORE_NS + "\" xmlns:p=\"" + PRODUCTION_NS +
           "\"><resources>" + resources + "</resources><build>" + build + "</build></model>";
}

// A one-part package: its root model part and any further entries.
inline std::string package(const Scratch& scratch, const std::string& root_model,
                           std::vector<std::pair<std::string, std::string>> more = {}) {
    // The relationship's target starts with a slash while the zip entry has none; both name the
    // same part. Further entries follow these three in the order given.
    std::vector<std::pair<std::string, std::string>> entries{
        {"[Content_Types].xml", "<Types/>"},
        {"_rels/.rels", relationships(ROOT_RELATIONSHIP)},
        {"3D/3dmodel.model", root_model}};
    entries.insert(entries.end(), more.begin(), more.end());
    return zip_bytes(scratch, entries);
}

// 12 triangles of a box, binary STL, from (0,0,0) to size.
std::string box_stl(float x, float y, float z);

struct Coverage {
    int opaque = 0;                                              // pixels of full alpha
    // The start values lie outside any picture, so the first visible pixel replaces all four. If
    // none is visible, right stays below left and bottom below top.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;  // extent of visible pixels
};

inline Coverage coverage(const Image& image) {
    Coverage c;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const auto* p = image.pixel(x, y);
            if (p[3] == 255) ++c.opaque;
            // A half-transparent pixel, say alpha 128, widens the extent but isn't counted as
            // opaque; only alpha 0 is left out of both.
            if (p[3] == 0) continue;
            c.left = std::min(c.left, x), c.right = std::max(c.right, x);
            c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y);
        }
    }
    return c;
}

}  // namespace vorn::thumb::test
