#include "page_scheme.h"

#include <string>
#include <utility>

namespace vorn::gtk {
namespace {

void answer_asset(WebKitURISchemeRequest* request, AssetResponse asset) {
    auto* body = new std::string(std::move(asset.body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        body);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    // The headers replace WebKit's own, so they name the type too: the page's fetch() sees it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
    if (asset.content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    asset.content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void refuse(WebKitURISchemeRequest* request, const std::string& reason) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, reason.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& routes = *static_cast<PageRoutes*>(data);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_own_page_uri(routes.origin, uri)) {
        refuse(request, "Only " + origin_text(routes.origin) + " is served.");
        return;
    }
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string_view path = raw_path != nullptr ? raw_path : "/";
    if (path.starts_with(DROP_ROUTE)) {
        answer_drop_request(routes.drops, request, path);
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
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_page_request, &routes,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::string origin_text(const SchemeOrigin& origin) {
    return std::string(origin.scheme) + "://" + std::string(origin.host);
}

bool is_own_page_uri(const SchemeOrigin& origin, std::string_view uri) {
    const std::string own = origin_text(origin);
    if (!uri.starts_with(own)) return false;
    const std::string_view rest = uri.substr(own.size());
    // Anything but a path, query or fragment here would name another host or a port.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace vorn::gtk
