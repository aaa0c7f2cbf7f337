#include "side_file_answer.h"

#include <gio/gunixinputstream.h>

#include <array>
#include <string>
#include <utility>

#include "../posix/side_folder.h"
#include "scheme_answer.h"

namespace vorn::gtk {
namespace {

// The types of the files a model names most often; an image element and createImageBitmap()
// sniff the bytes anyway, so the rest go out as plain bytes.
const char* content_type_of(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, const char*>, 6> TYPES{{
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".mtl", "text/plain"},
        {".bin", "application/octet-stream"},
    }};
    std::string lower(path);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [extension, type] : TYPES)
        if (lower.ends_with(extension)) return type;
    return "application/octet-stream";
}

// A model's folder may change between two loads; the page must never see an old copy.
SchemeAnswer uncached(guint status, const char* content_type) {
    return {
        .status = status, .content_type = content_type, .headers = {{"Cache-Control", "no-store"}}};
}

}  // namespace

void answer_side_file_request(const SideFiles& side_files, WebKitURISchemeRequest* request,
                              std::string_view path) {
    auto file = side_files.open(path.substr(SIDE_FILE_ROUTE.size()));
    if (!file) {
        finish_scheme_request(request, uncached(file.error().refused ? 403 : 404, "text/plain"),
                              std::move(file.error().reason));
        return;
    }
    g_autoptr(GInputStream) stream = g_unix_input_stream_new(file->fd.release(), TRUE);
    finish_scheme_request(request, uncached(200, content_type_of(path)), stream, file->size);
}

}  // namespace vorn::gtk
