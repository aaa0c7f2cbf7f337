/*
 * Lets a test drive and inspect the running window over a Unix socket, with one JSON object per
 * line in each direction. A connection goes round in a loop: read_next() waits for a line,
 * handle() carries out the request, answer() writes the reply and calls read_next() again. Because
 * the next line is read only after the reply, requests on one connection never overlap. Signal
 * handlers meanwhile record the first paint and the first finished load in the ProbeTarget that
 * all connections share.
 */
#include "test_probe.h"

#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

namespace vorn::gtk {
namespace {

using nlohmann::json;

struct ProbeTarget {
    GtkWindow* window;
    WebKitWebView* view;
    // Empty until the event has happened, then kept at the first value.
    std::optional<double> first_paint_ms;
    std::optional<double> load_finished_ms;
};

// One client. It owns a reference to the socket and one to the input stream, and borrows the
// target; close_connection() is the one place that releases it.
struct Connection {
    GSocketConnection* socket;
    GDataInputStream* input;
    ProbeTarget* target;
};

// Milliseconds since this process started, from the kernel's start time (10 ms steps).
double ms_since_process_start() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The second field is the program's name in parentheses and may itself contain spaces or
    // parentheses, so counting starts behind the last ')'. Skipping ") " leaves the text at field
    // 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    // The loop works in its condition: each round overwrites `field`, so it ends holding field 22,
    // the start time in clock ticks since boot.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double started_s = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    // The boot clock also counts time spent suspended, as the kernel's start time does; the
    // monotonic clock would not match it.
    clock_gettime(CLOCK_BOOTTIME, &now);
    // With 100 ticks a second, a start at tick 250000 is 2500 s. If the clock now reads 2501.25 s,
    // the whole seconds give 1000 ms and the nanoseconds 250 ms, 1250 ms together.
    return (static_cast<double>(now.tv_sec) - started_s) * 1000.0 +
           static_cast<double>(now.tv_nsec) / 1e6;
}

// Declared early because answer() and read_next() lead to each other.
void read_next(Connection* connection);

void close_connection(Connection* connection) {
    g_object_unref(connection->input);
    g_object_unref(connection->socket);
    delete connection;
}

// Ends one request. The connection may be deleted in here, so callers must not touch it
// afterwards.
void answer(Connection* connection, const json& reply) {
    // The dump is compact and escapes line breaks inside strings, so a reply is exactly one line.
    // Invalid UTF-8 is replaced, where the default would throw.
    const std::string line = reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection->socket));
    // The write blocks the main loop until the line is out; a client that has gone away makes it
    // fail, which closes the connection.
    if (!g_output_stream_write_all(output, line.data(), line.size(), nullptr, nullptr, nullptr)) {
        close_connection(connection);
        return;
    }
    read_next(connection);
}

json window_state(const ProbeTarget& target) {
    GtkWidget* window = GTK_WIDGET(target.window);
    int min_width = 0;
    int min_height = 0;
    // The -1 asks for the minimum without fixing the other dimension.
    gtk_widget_measure(window, GTK_ORIENTATION_HORIZONTAL, -1, &min_width, nullptr, nullptr,
                       nullptr);
    gtk_widget_measure(window, GTK_ORIENTATION_VERTICAL, -1, &min_height, nullptr, nullptr,
                       nullptr);
    int default_width = 0;
    int default_height = 0;
    gtk_window_get_default_size(target.window, &default_width, &default_height);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // Without a surface the state has no bits set, so an unrealized window reports as not
    // minimized and its surface size as 0 by 0.
    const GdkToplevelState state =
        surface != nullptr ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) : GdkToplevelState{};
    const char* title = gtk_window_get_title(target.window);
    const char* icon = gtk_window_get_icon_name(target.window);
    return {
        {"title", title != nullptr ? title : ""},
        {"name", gtk_widget_get_name(window)},
        {"iconName", icon != nullptr ? icon : ""},
        {"width", gtk_widget_get_width(window)},
        {"height", gtk_widget_get_height(window)},
        {"viewWidth", gtk_widget_get_width(GTK_WIDGET(target.view))},
        {"viewHeight", gtk_widget_get_height(GTK_WIDGET(target.view))},
        {"surfaceWidth", surface != nullptr ? gdk_surface_get_width(surface) : 0},
        {"surfaceHeight", surface != nullptr ? gdk_surface_get_height(surface) : 0},
        {"defaultWidth", default_width},
        {"defaultHeight", default_height},
        {"minWidth", min_width},
        {"minHeight", min_height},
        {"active", gtk_window_is_active(target.window) != FALSE},
        {"visible", gtk_widget_get_visible(window) != FALSE},
        {"minimized", (state & GDK_TOPLEVEL_STATE_MINIMIZED) != 0},
        {"maximized", gtk_window_is_maximized(target.window) != FALSE},
        {"menubar",
         gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(window)) != FALSE},
        {"uri", webkit_web_view_get_uri(target.view) != nullptr
                    ? webkit_web_view_get_uri(target.view)
                    : ""},
        {"developerExtras", webkit_settings_get_enable_developer_extras(
                                webkit_web_view_get_settings(target.view)) != FALSE},
    };
}

json timings(const ProbeTarget& target) {
    // An event that has not happened yet becomes a JSON null, not a zero.
    const auto value = [](const std::optional<double>& ms) { return ms ? json(*ms) : json(); };
    // The two "now" values tie process time to wall-clock time: with a first paint at 400 and
    // nowMs at 1250, the paint came 850 ms before nowEpochMs.
    return {{"firstPaintMs", value(target.first_paint_ms)},
            {"loadFinishedMs", value(target.load_finished_ms)},
            {"nowMs", ms_since_process_start()},
            {"nowEpochMs", static_cast<double>(g_get_real_time()) / 1000.0}};
}

// Completes an "eval" request; the connection has been waiting since handle() returned without an
// answer.
void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &error);
    if (value == nullptr) {
        // Also reached when the script throws or its promise rejects; the message then goes to the
        // client.
        answer(connection, {{"ok", false}, {"error", error->message}});
        return;
    }
    // Stays null for a script that returns nothing, since undefined has no JSON form.
    json result_value;
    if (!jsc_value_is_undefined(value)) {
        g_autofree char* text = jsc_value_to_json(value, 0);
        result_value = text != nullptr ? json::parse(text, nullptr, false) : json();
    }
    answer(connection, {{"ok", true}, {"value", result_value}});
}

void handle(Connection* connection, const std::string& line) {
    // With exceptions turned off, a malformed line gives a value that is not an object. `op` is
    // then empty and the request ends in the last branch.
    const json request = json::parse(line, nullptr, false);
    const std::string op =
        request.is_object() && request.contains("op") && request["op"].is_string()
            ? request["op"].get<std::string>()
            : "";
    ProbeTarget& target = *connection->target;
    // An "eval" without a string body falls through to the unknown request as well.
    if (op == "eval" && request.contains("body") && request["body"].is_string()) {
        const std::string body = request["body"].get<std::string>();
        // The text runs as the body of an async function, so it may use await and must return its
        // value. The -1 marks the text as null-terminated; no reply is sent until
        // on_script_done().
        webkit_web_view_call_async_javascript_function(target.view, body.c_str(), -1, nullptr,
                                                       nullptr, nullptr, nullptr, on_script_done,
                                                       connection);
    } else if (op == "window") {
        answer(connection, {{"ok", true}, {"value", window_state(target)}});
    } else if (op == "timings") {
        answer(connection, {{"ok", true}, {"value", timings(target)}});
    } else if (op == "minimize") {
        gtk_window_minimize(target.window);
        // Confirms the request only: the window system may minimize later, so a client has to poll
        // "window" to see it.
        answer(connection, {{"ok", true}, {"value", nullptr}});
    } else if (op == "close") {
        // Answered before closing, as closing the last window can end the application before a
        // reply gets out. `target` does not belong to the connection and stays valid even if
        // answer() has deleted that.
        answer(connection, {{"ok", true}, {"value", nullptr}});
        gtk_window_close(target.window);
    } else if (op == "present") {
        gtk_window_present(target.window);
        answer(connection, {{"ok", true}, {"value", nullptr}});
    } else {
        answer(connection, {{"ok", false}, {"error", "unknown probe request: " + line}});
    }
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    gsize length = 0;
    g_autofree char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source),
                                                                      result, &length, nullptr);
    // Null stands for the end of the stream, a read error or a line that is not UTF-8; all three
    // end the connection.
    if (line == nullptr) {
        close_connection(connection);
        return;
    }
    handle(connection, line);
}

void read_next(Connection* connection) {
    g_data_input_stream_read_line_async(connection->input, G_PRIORITY_DEFAULT, nullptr, on_line,
                                        connection);
}

gboolean on_incoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data) {
    // Filled field by field: the analyzer loses the values of a braced list in a new-expression.
    auto* connection = new Connection{};
    // The service drops its own reference after the signal, so the connection needs one to outlive
    // this handler.
    connection->socket = G_SOCKET_CONNECTION(g_object_ref(socket));
    connection->input = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(socket)));
    connection->target = static_cast<ProbeTarget*>(data);
    read_next(connection);
    // TRUE stops further handlers from seeing the same connection.
    return TRUE;
}

void on_first_paint(GdkFrameClock* clock, gpointer data) {
    auto& target = *static_cast<ProbeTarget*>(data);
    // A window realized a second time connects this handler again; the check keeps the earliest
    // time.
    if (!target.first_paint_ms) target.first_paint_ms = ms_since_process_start();
    // One paint is enough, so the handler takes itself off the clock instead of running on every
    // frame.
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_first_paint), data);
}

void on_realize(GtkWidget* window, gpointer data) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // The frame clock belongs to the surface, which does not exist before the window is realized;
    // hence the detour through that signal.
    g_signal_connect_after(gdk_surface_get_frame_clock(surface), "after-paint",
                           G_CALLBACK(on_first_paint), data);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& target = *static_cast<ProbeTarget*>(data);
    // Only the first finished load counts, so a page loaded again after a crash does not overwrite
    // the time.
    if (event == WEBKIT_LOAD_FINISHED && !target.load_finished_ms) {
        target.load_finished_ms = ms_since_process_start();
    }
}

}  // namespace

void start_test_probe(GtkWindow* window, WebKitWebView* view) {
    const char* folder = g_getenv("VORN_TEST_PROBE_DIR");
    // Even in a build with the probe, nothing is connected or opened unless the variable names a
    // folder.
    if (folder == nullptr) return;
    auto* target =
        new ProbeTarget{window, view, std::nullopt, std::nullopt};  // lives as long as the process
    // Connected while the window is still unrealized; later, the signal would already have passed.
    g_signal_connect(window, "realize", G_CALLBACK(on_realize), target);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), target);

    g_autofree char* path = g_build_filename(folder, "probe.sock", nullptr);
    // A socket file left by an earlier run would make the bind fail; if there is none, the failed
    // unlink does no harm.
    g_unlink(path);
    g_autoptr(GSocketAddress) address = g_unix_socket_address_new(path);
    GSocketService* service = g_socket_service_new();
    g_autoptr(GError) error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
        std::fprintf(stderr, "test probe: cannot listen on %s: %s\n", path, error->message);
        // The program runs on without the probe's socket, and the target stays alive because the
        // two signals above still use it.
        g_object_unref(service);
        return;
    }
    g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), target);
    // The service's reference is not released here, so it keeps listening for the rest of the
    // process.
    g_socket_service_start(service);
}

}  // namespace vorn::gtk
