/*
 * Builds the web view and confines it to the page's own origin. The scheme and the drop script are
 * set up on the context and the content manager before the view is created from them, so both are
 * in place for the first load. Afterwards a policy handler judges navigations and new windows by
 * the same PageRoutes that answer the page's requests.
 */
#include "page_view.h"

#include <string>

namespace vorn::gtk {
namespace {

// The page's inspector is for development only: a debug or test build has it, a release has not.
#if !defined(NDEBUG) || defined(VORN_TEST_PROBE)
constexpr bool DEVELOPER_EXTRAS = true;
#else
constexpr bool DEVELOPER_EXTRAS = false;
#endif

// Keeps the view on our own pages: a link, a script or a dropped file that would lead elsewhere
// leads nowhere, and no request opens a window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    const auto& routes = *static_cast<const PageRoutes*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // A missing URI is treated like a foreign one, and the navigation is dropped.
            if (uri != nullptr && is_own_page_uri(routes.origin, uri)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            // TRUE tells WebKit that the decision has been made here, for the ignored case as well
            // as the used one.
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            // Other decisions, such as those about a response, are left to WebKit's default
            // handling.
            return FALSE;
    }
}

void add_drop_relay(WebKitUserContentManager* content, const PageRoutes& routes) {
    const std::string origin = origin_text(routes.origin);
    const std::string pages = origin + "/*";
    // WebKit reads the list up to the null entry.
    const char* const allow_list[] = {pages.c_str(), nullptr};
    const std::string source = drop_relay_script(origin);
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
}

}  // namespace

WebKitWebView* create_page_view(PageRoutes& routes, bool javascript) {
    // The autoptr locals drop their own references on return; the view holds references of its own
    // to all four objects.
    g_autoptr(WebKitWebContext) context = webkit_web_context_new();
    register_page_scheme(context, routes);
    g_autoptr(WebKitNetworkSession) session = webkit_network_session_new_ephemeral();
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    add_drop_relay(content, routes);

    g_autoptr(WebKitSettings) settings = webkit_settings_new_with_settings(
        "enable-javascript", javascript, "enable-developer-extras", DEVELOPER_EXTRAS,
        "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, nullptr);

    // Context, session and content manager can be given only at construction, so they are passed
    // here instead of through setters.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "network-session", session, "user-content-manager",
                                              content, "settings", settings, nullptr));
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &routes);
    // The reference is still floating, as for any new widget; the container the view is put into
    // takes it over.
    return view;
}

}  // namespace vorn::gtk
