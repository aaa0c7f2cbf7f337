/*
 * Tracks drags over the window and serves the dropped files to the page. A new GdkDrop resets the
 * shared DropRelay and starts an asynchronous read of its file list, while the release of the drag
 * is noted separately. These two can come in either order, and whichever is second answers the
 * list requests that were held back. File bytes are given only for the current drop's id, once it
 * is both released and read.
 */
#include "drop_relay.h"

#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <utility>

#include "../../texts.h"
#include "scheme_answer.h"

namespace vorn::gtk {
namespace {

// Remembers which drag a read was started for, since the relay may have moved on to another one by
// the time the read ends. The callback frees it.
struct FileListRead {
    DropRelay* relay;
    std::uint64_t drop_id;
};

// A dropped file may change on disk between two drops; the page must never see an old copy.
SchemeAnswer uncached(guint status, const char* content_type) {
    return {
        .status = status, .content_type = content_type, .headers = {{"Cache-Control", "no-store"}}};
}

void answer_not_found(WebKitURISchemeRequest* request, std::string_view reason) {
    finish_scheme_request(request, uncached(404, "text/plain"), std::string(reason));
}

// Until the drag is released the list is empty, even if its files are already known. The side
// files are opened with the first list after the release; later requests for the same drop reuse
// the stored route, also when there is none.
void answer_file_list(DropRelay& relay, WebKitURISchemeRequest* request) {
    std::span<const DroppedFile> files;
    if (relay.dropped) {
        files = relay.files;
        if (!relay.side_files_opened && relay.side_files != nullptr) {
            relay.side_route = open_dropped_side_files(files, *relay.side_files);
            relay.side_files_opened = true;
        }
    }
    const nlohmann::json list = dropped_file_list(relay.drop_id, files, relay.side_route);
    // By default dump() throws on text that is not valid UTF-8; with the replace handler such
    // bytes become replacement characters and the page still gets its list.
    finish_scheme_request(request, uncached(200, "application/json"),
                          list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void answer_waiting(DropRelay& relay) {
    // The queue is emptied before the first answer goes out, and each request then gives up the
    // reference taken when it was queued.
    for (WebKitURISchemeRequest* request : std::exchange(relay.waiting, {})) {
        answer_file_list(relay, request);
        g_object_unref(request);
    }
}

std::optional<DroppedFile> describe_local_file(GFile* file) {
    g_autofree char* path = g_file_get_path(file);
    if (path == nullptr) return std::nullopt;  // a link to something that is not a local file
    g_autoptr(GFileInfo) info =
        g_file_query_info(file,
                          G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE
                                                         "," G_FILE_ATTRIBUTE_TIME_MODIFIED,
                          G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (info == nullptr || g_file_info_get_file_type(info) != G_FILE_TYPE_REGULAR) {
        return std::nullopt;
    }
    g_autofree char* name = g_filename_display_basename(path);
    // The attribute is in whole seconds and the page's value in milliseconds: 1700000000 becomes
    // 1700000000000.
    return DroppedFile{
        .name = name,
        .path = path,
        .size = g_file_info_get_size(info),
        .modified_ms = static_cast<std::int64_t>(
            g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED) * 1000),
    };
}

void on_file_list_read(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<FileListRead> read(static_cast<FileListRead*>(data));
    const GValue* value = gdk_drop_read_value_finish(GDK_DROP(source), result, nullptr);
    DropRelay& relay = *read->relay;
    // Leaving here keeps an old drag's files out of the list that now belongs to the newer one,
    // and leaves files_ready for that drag's own read to set.
    if (read->drop_id != relay.drop_id) return;  // a later drag has come in meanwhile

    if (value != nullptr && G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
        auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
        GSList* files = gdk_file_list_get_files(list);
        for (GSList* item = files; item != nullptr; item = item->next) {
            if (auto file = describe_local_file(G_FILE(item->data))) {
                relay.files.push_back(std::move(*file));
            }
        }
        // Only the list's links are ours to free; the files belong to the GdkFileList.
        g_slist_free(files);
    }
    // Set after a failed read as well, so that held requests get an empty list instead of waiting
    // on.
    relay.files_ready = true;
    if (relay.dropped) answer_waiting(relay);
}

void begin_drag(DropRelay& relay, GdkDrop* drop) {
    g_clear_object(&relay.drop);
    // Holding the reference keeps this object's address from being reused, so comparing pointers
    // in on_window_event reliably tells a new drag from the current one.
    relay.drop = GDK_DROP(g_object_ref(drop));
    // The id must change before the read starts, as the read carries it along. With the flags
    // reset too, requests still waiting from the last drop are answered with an empty list under
    // the new id.
    ++relay.drop_id;
    relay.dropped = false;
    relay.files_ready = false;
    relay.files.clear();
    relay.side_files_opened = false;
    relay.side_route.reset();
    answer_waiting(relay);  // requests of the drop before: it is over

    gdk_drop_read_value_async(drop, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
                              on_file_list_read, new FileListRead{&relay, relay.drop_id});
}

// Runs in the capture phase, before the web view's own drop handling, and never takes an event.
gboolean on_window_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    auto& relay = *static_cast<DropRelay*>(data);
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type != GDK_DRAG_ENTER && type != GDK_DRAG_MOTION && type != GDK_DROP_START) {
        return FALSE;
    }
    GdkDrop* drop = gdk_dnd_event_get_drop(event);
    if (drop == nullptr) return FALSE;
    // Any of the three event types can introduce a new drag, so the relay is reset before a drop
    // start is recorded on it.
    if (drop != relay.drop) begin_drag(relay, drop);
    if (type == GDK_DROP_START) {
        relay.dropped = true;
        if (relay.files_ready) answer_waiting(relay);
    }
    return FALSE;
}

// Splits "<drop>/<n>" into its two numbers: "7/0" gives 7 and 0. Anything else, such as "7", "7/"
// or "-1/0", gives nothing.
std::optional<std::pair<std::uint64_t, std::size_t>> parse_file_route(std::string_view rest) {
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view id_text = rest.substr(0, slash);
    const std::string_view index_text = rest.substr(slash + 1);
    std::uint64_t id = 0;
    std::size_t index = 0;
    const auto id_end = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
    const auto index_end =
        std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
    // from_chars stops quietly at the first character that is no digit, so "7/0x" would pass as 0
    // without the check that the whole text was used. Numbers too large for their type are caught
    // by the error code.
    if (id_text.empty() || id_end.ec != std::errc{} || id_end.ptr != id_text.end() ||
        index_text.empty() || index_end.ec != std::errc{} || index_end.ptr != index_text.end()) {
        return std::nullopt;
    }
    return std::pair{id, index};
}

void answer_file_bytes(DropRelay& relay, WebKitURISchemeRequest* request, std::string_view rest) {
    const auto route = parse_file_route(rest);
    // An index means something only within its own drop: while drop 3 is current, "2/0" is not
    // found even if drop 3 has a file 0.
    if (!route || route->first != relay.drop_id || !relay.dropped || !relay.files_ready ||
        route->second >= relay.files.size()) {
        answer_not_found(request, texts::NO_SUCH_DROPPED_FILE);
        return;
    }
    const DroppedFile& file = relay.files[route->second];
    g_autoptr(GFile) gfile = g_file_new_for_path(file.path.c_str());
    g_autoptr(GError) error = nullptr;
    g_autoptr(GFileInputStream) stream = g_file_read(gfile, nullptr, &error);
    if (stream == nullptr) {
        finish_scheme_request(request, uncached(403, "text/plain"), std::string(error->message));
        return;
    }
    // The size is taken again: the file may have changed since it was dropped.
    g_autoptr(GFileInfo) info =
        g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr);
    // When the size cannot be read, -1 stands for an unknown length and the stream is handed over
    // all the same.
    const std::int64_t length = info != nullptr ? g_file_info_get_size(info) : -1;
    finish_scheme_request(request, uncached(200, "application/octet-stream"),
                          G_INPUT_STREAM(stream), length);
}

}  // namespace

void watch_drops(GtkWidget* window, DropRelay& relay) {
    GtkEventController* controller = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect(controller, "event", G_CALLBACK(on_window_event), &relay);
    // The window takes ownership of the controller, so there is nothing to release here.
    gtk_widget_add_controller(window, controller);
}

void answer_drop_request(DropRelay& relay, WebKitURISchemeRequest* request, std::string_view path) {
    // The path must begin with DROP_ROUTE; it is cut by length alone, without comparing the
    // prefix.
    const std::string_view rest = path.substr(DROP_ROUTE.size());
    if (rest != "files") {
        answer_file_bytes(relay, request, rest);
        return;
    }
    if (relay.dropped && !relay.files_ready) {
        // The request outlives this call, so it is kept with a reference of its own until
        // answer_waiting lets it go.
        relay.waiting.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
        return;
    }
    answer_file_list(relay, request);
}

}  // namespace vorn::gtk
