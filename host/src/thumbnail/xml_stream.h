// A streaming XML reader over expat that refuses document type declarations, as the viewer
// refuses them in 3MF packages: no DTD means no entity expansion of any kind.
#pragma once

#include <expat.h>

#include <cstring>
#include <exception>
#include <functional>
#include <string_view>

#include "read_error.h"

namespace vorn::thumb {

// The local part of a qualified name: "p:path" gives "path".
inline std::string_view local_name(std::string_view qualified) {
    auto colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The value of the attribute with this exact qualified name, or null.
inline const char* attribute(const char** attributes, const char* name) {
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (std::strcmp(a[0], name) == 0) return a[1];
    }
    return nullptr;
}

class XmlStream {
  public:
    using Start = std::function<void(std::string_view local, const char** attributes)>;
    using End = std::function<void(std::string_view local)>;

    XmlStream(Start start, End end);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // Feeds the next piece; throws ReadFailure on bad XML. `last` ends the document.
    void feed(const char* data, std::size_t size, bool last);
    // Stops the parse from inside a handler; later feeds are ignored.
    void stop();
    bool stopped() const { return stopped_; }
    std::string_view part_name;  // named in error messages

  private:
    static void on_start(void* self, const XML_Char* name, const XML_Char** attributes);
    static void on_end(void* self, const XML_Char* name);
    static void on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);

    XML_Parser parser_;
    Start start_;
    End end_;
    bool stopped_ = false;
    bool doctype_ = false;
    std::exception_ptr failure_;
};

}  // namespace vorn::thumb
