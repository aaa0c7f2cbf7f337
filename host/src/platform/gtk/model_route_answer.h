// Answers the page's request for the model file last offered (see model_route.h).
#pragma once

#include <webkit/webkit.h>

#include <string_view>

#include "../../model_route.h"

namespace vorn::gtk {

// `path` begins with MODEL_ROUTE. The file's bytes streamed from the descriptor the host holds,
// 403 for a route that is not (or no longer) handed out, 409 for a file changed since, with the
// reason as the body.
void answer_model_route_request(ModelRoute& route, WebKitURISchemeRequest* request,
                                std::string_view path);

}  // namespace vorn::gtk
