/*
 * Builds a WebKit response with status, type and headers around a body and finishes the request
 * with it. The string variant wraps its text in a memory stream and passes it on to the stream
 * variant, so both kinds of body get the same headers.
 */
#include "scheme_answer.h"

namespace vorn::gtk {

void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeAnswer& answer,
                           GInputStream* body, std::int64_t length) {
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(body, length);
    webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // These headers replace WebKit's own, so they name the type too: the page's fetch() sees it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The response takes ownership of `headers`, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeAnswer& answer,
                           std::string body) {
    // Moved to the heap because WebKit may read the body after this function has returned; the
    // bytes point into the string without copying and delete it with their last reference.
    auto* owned = new std::string(std::move(body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        owned);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    finish_scheme_request(request, answer, stream, static_cast<std::int64_t>(owned->size()));
}

}  // namespace vorn::gtk
