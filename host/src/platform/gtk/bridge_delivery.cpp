#include "bridge_delivery.h"

#include <utility>

namespace vorn::gtk {

void evaluate_in_page(WebKitWebView* view, std::string script) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void deliver_reply(WebKitWebView* view, RequestId id, bool ok, const Json& value) {
    evaluate_in_page(view, reply_script(id, ok, value));
}

}  // namespace vorn::gtk
