#include "bridge.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "../../bridge_protocol.h"
#include "../../config.h"
#include "../../own_origin.h"
#include "../../page_events.h"
#include "bridge_delivery.h"

namespace vorn::gtk {

namespace {

constexpr const char* HANDLER_NAME = "vorn";
constexpr const char* BRIDGE_KEY = "vorn-bridge";

// The transport state of one web view. Answers that arrive after the view is gone, or after its
// page was replaced by another document, are dropped: they belong to a page that no longer
// exists, and the new page's request ids would otherwise match them by accident.
struct Bridge {
    WebKitWebView* view;
    WebKitUserContentManager* manager;  // a reference of ours
    CommandContext& context;
    PageEvents events;
    Transfers transfers;
    std::uint64_t document = 0;

    Bridge(WebKitWebView* web_view, CommandContext& commands)
        : view(web_view),
          manager(WEBKIT_USER_CONTENT_MANAGER(
              g_object_ref(webkit_web_view_get_user_content_manager(web_view)))),
          context(commands) {}
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
    ~Bridge() { g_object_unref(manager); }
};

using BridgeHandle = std::shared_ptr<Bridge>;

bool is_own_document(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && is_own_page_uri(UI_ORIGIN, uri);
}

void on_script_message(WebKitUserContentManager*, JSCValue* message, gpointer data) {
    auto& bridge = **static_cast<BridgeHandle*>(data);
    // Only texts from our own page are requests; anything else gets no answer at all.
    if (!is_own_document(bridge.view) || !jsc_value_is_string(message)) return;
    g_autofree char* text = jsc_value_to_string(message);
    if (text == nullptr) return;

    const std::weak_ptr<Bridge> weak = *static_cast<BridgeHandle*>(data);
    const std::uint64_t document = bridge.document;
    handle_request(text, bridge.events.listeners(), bridge.transfers, bridge.context,
                   [weak, document](RequestId id, bool ok, Json value) {
                       const BridgeHandle alive = weak.lock();
                       if (!alive || alive->document != document) return;
                       deliver_reply(alive->view, id, ok, std::move(value),
                                     alive->transfers.token(id), [weak, document, id] {
                                         const BridgeHandle still = weak.lock();
                                         if (still && still->document == document)
                                             still->transfers.end(id);
                                     });
                   });
    // After the answer to a "listen": the page has its listener in place when these run.
    for (std::string& script : bridge.events.release_held())
        evaluate_in_page(bridge.view, std::move(script));
}

// A new document, or none once the page's process ended: no pending calls and no listeners.
void forget_document(Bridge& bridge) {
    bridge.document++;
    bridge.events.new_document();
    bridge.transfers.cancel_all();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) forget_document(**static_cast<BridgeHandle*>(data));
}

// The page is gone with its process: events sent now wait for the next page's listeners, and
// the old page's answers are dropped.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    forget_document(**static_cast<BridgeHandle*>(data));
}

void release_bridge(gpointer data, GObject*) {
    auto* handle = static_cast<BridgeHandle*>(data);
    g_signal_handlers_disconnect_by_data((*handle)->manager, handle);
    delete handle;
}

}  // namespace

void attach_bridge(WebKitWebView* view, CommandContext& context) {
    auto* handle = new BridgeHandle(std::make_shared<Bridge>(view, context));
    Bridge& bridge = **handle;
    g_object_set_data(G_OBJECT(view), BRIDGE_KEY, handle);
    // Released when the view is disposed, before any later answer could reach a dead view.
    g_object_weak_ref(G_OBJECT(view), release_bridge, handle);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), handle);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), handle);

    const std::string signal = std::string("script-message-received::") + HANDLER_NAME;
    g_signal_connect(bridge.manager, signal.c_str(), G_CALLBACK(on_script_message), handle);
    if (!webkit_user_content_manager_register_script_message_handler(bridge.manager, HANDLER_NAME,
                                                                     nullptr)) {
        g_warning("the page bridge could not be registered");
    }
}

void emit_to_page(WebKitWebView* view, std::string_view name, std::string_view payload_json) {
    auto* handle = static_cast<BridgeHandle*>(g_object_get_data(G_OBJECT(view), BRIDGE_KEY));
    if (handle == nullptr) return;
    Bridge& bridge = **handle;
    // Until our own page shows, nothing of it listens: the event waits for its listener.
    if (!is_own_document(view)) return bridge.events.hold(name, std::string(payload_json));
    for (std::string& script : bridge.events.emit(name, std::string(payload_json)))
        evaluate_in_page(view, std::move(script));
}

}  // namespace vorn::gtk
