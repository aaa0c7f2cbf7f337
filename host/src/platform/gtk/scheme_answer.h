// The one way a request of the page's scheme is answered with a body: the embedded UI files and
// the dropped files both go out through it.
#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::gtk {

struct SchemeAnswer {
    guint status = 200;
    std::string content_type;
    // Further response headers, e.g. a content security policy.
    std::vector<std::pair<std::string, std::string>> headers;
};

// Finishes `request` with `body`, `length` bytes long (-1 when unknown).
void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeAnswer& answer,
                           GInputStream* body, std::int64_t length);

// Finishes `request` with `body`, which the answer then owns.
void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeAnswer& answer,
                           std::string body);

}  // namespace vorn::gtk
