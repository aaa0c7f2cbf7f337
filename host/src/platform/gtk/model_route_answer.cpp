#include "model_route_answer.h"

#include <gio/gunixinputstream.h>

#include <cstdint>
#include <string>
#include <utility>

#include "scheme_answer.h"

namespace vorn::gtk {
namespace {

// Each offer is fetched once; nothing may keep a copy of it.
SchemeAnswer uncached(guint status, const char* content_type) {
    return {
        .status = status, .content_type = content_type, .headers = {{"Cache-Control", "no-store"}}};
}

}  // namespace

void answer_model_route_request(ModelRoute& route, WebKitURISchemeRequest* request,
                                std::string_view path) {
    auto file = route.take(path.substr(MODEL_ROUTE.size()));
    if (!file) {
        finish_scheme_request(request, uncached(file.error().changed ? 409 : 403, "text/plain"),
                              std::move(file.error().reason));
        return;
    }
    // The web view reads the stream as the page takes the body, and closes it when the page
    // gives the fetch up: the file is never whole in the host's memory.
    g_autoptr(GInputStream) stream = g_unix_input_stream_new(file->fd.release(), TRUE);
    finish_scheme_request(request, uncached(200, "application/octet-stream"), stream,
                          static_cast<std::int64_t>(file->stamp.size));
}

}  // namespace vorn::gtk
