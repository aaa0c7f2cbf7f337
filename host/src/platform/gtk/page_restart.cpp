#include "page_restart.h"

#include <cstdio>
#include <utility>

#include "../../texts.h"
#include "bridge.h"
#include "bridge_words.h"  // generated from the bridge's table

namespace vorn::gtk {
namespace {

// More ends than this within the window below mean the page dies as it starts (a graphics stack
// that fails on every context, say): the window then keeps its message instead of spinning.
constexpr int MAX_RESTARTS_IN_WINDOW = 5;
constexpr gint64 RESTART_WINDOW_US = 60 * G_USEC_PER_SEC;

struct Restarts {
    std::string start_uri;
    gint64 window_start = 0;
    int in_window = 0;
};

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    // Ended on our own request (the view going away): nothing to bring back.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    auto& restarts = *static_cast<Restarts*>(data);
    const bool memory = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
    const gint64 now = g_get_monotonic_time();
    if (now - restarts.window_start > RESTART_WINDOW_US) {
        restarts.window_start = now;
        restarts.in_window = 0;
    }
    if (++restarts.in_window > MAX_RESTARTS_IN_WINDOW) {
        std::fprintf(stderr, "%s\n", texts::page_process_ended(memory, false).c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", texts::page_process_ended(memory, true).c_str());
    emit_to_page(view, event::VIEW_RESTARTED, memory ? "\"memory\"" : "\"crashed\"");
    webkit_web_view_load_uri(view, restarts.start_uri.c_str());
}

void free_restarts(gpointer data, GClosure*) { delete static_cast<Restarts*>(data); }

}  // namespace

void restart_page_when_its_process_ends(WebKitWebView* view, std::string start_uri) {
    auto* restarts = new Restarts{std::move(start_uri)};
    g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                          restarts, free_restarts, static_cast<GConnectFlags>(0));
}

}  // namespace vorn::gtk
