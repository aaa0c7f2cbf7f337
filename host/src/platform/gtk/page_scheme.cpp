/*
 * Answers the requests the web view makes under the page's own scheme. Each request is first
 * checked against the origin, then matched by path prefix to one of the special routes, and what
 * remains is looked up among the embedded assets. The handler works on the PageRoutes given at
 * registration, so the routes share its state from one request to the next.
 */
#include "page_scheme.h"

#include <string>
#include <utility>

#include "../../cad_library.h"
#include "../../texts.h"
#include "cad_library_answer.h"
#include "model_route_answer.h"
#include "scheme_answer.h"
#include "side_file_answer.h"

namespace vorn::gtk {
namespace {

void answer_asset(WebKitURISchemeRequest* request, AssetResponse asset) {
    SchemeAnswer answer{
        .status = 200, .content_type = std::move(asset.content_type), .headers = {}};
    // Present only for assets that carry a policy; the others go out without the header.
    if (asset.content_security_policy)
        answer.headers.emplace_back("Content-Security-Policy", *asset.content_security_policy);
    finish_scheme_request(request, answer, std::move(asset.body));
}

// Ends the request as a failed load, with no status or body, so a fetch() in the page rejects
// instead of seeing a 404.
void refuse(WebKitURISchemeRequest* request, const std::string& reason) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, reason.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& routes = *static_cast<PageRoutes*>(data);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    // Checked before any route, so a URI of the same scheme with another host, say, never reaches
    // the files.
    if (!is_own_page_uri(routes.origin, uri)) {
        refuse(request, texts::only_origin_served(origin_text(routes.origin)));
        return;
    }
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string_view path = raw_path != nullptr ? raw_path : "/";
    // The special routes come before the asset lookup, and each handler gets the whole path,
    // prefix included.
    if (path.starts_with(DROP_ROUTE)) {
        answer_drop_request(routes.drops, request, path);
        return;
    }
    if (path.starts_with(SIDE_FILE_ROUTE)) {
        answer_side_file_request(routes.side_files, request, path);
        return;
    }
    if (path.starts_with(MODEL_ROUTE)) {
        answer_model_route_request(routes.model_route, request, path);
        return;
    }
    if (path.starts_with(CAD_LIBRARY_ROUTE)) {
        answer_cad_library_request(routes.cad_library_folder, request, path);
        return;
    }
    auto asset = lookup_asset(routes.assets, path);
    if (!asset) {
        refuse(request, asset.error());
        return;
    }
    answer_asset(request, std::move(*asset));
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, PageRoutes& routes) {
    const std::string scheme(routes.origin.scheme);
    // WebKit keeps the bare pointer to `routes`; the null is the destroy notify, so nothing is
    // freed with the context.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_page_request, &routes,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure makes WebKit treat the page like an https one, and CORS-enabled lets fetch() address
    // the scheme.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vorn::gtk
