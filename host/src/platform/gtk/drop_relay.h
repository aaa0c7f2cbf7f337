// Files dropped on the window, handed to the page. WebKitGTK gives a page's drop event no files
// from another program, so the host reads the drop's file list itself and the page fetches the
// files' names and bytes from a route of its own origin.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../dropped_files.h"
#include "../../side_file_access.h"

namespace vorn::gtk {

// The drag that is now, or was last, over the window. Only the files of a drag that the user
// released over the window can be read, and only until the next drag comes in.
struct DropRelay {
    std::uint64_t drop_id = 0;  // grows with every drag that enters the window
    GdkDrop* drop = nullptr;    // a reference to the drag, kept to tell drags apart
    bool dropped = false;       // the user released the drag over the window
    bool files_ready = false;   // the drag's file list has been read, or could not be
    std::vector<DroppedFile> files;
    std::vector<WebKitURISchemeRequest*> waiting;  // list requests that came before the file list
    // Where a dropped model's folder is opened for the page, once per drop when its list is first
    // given; `side_route` is then the route of its side files, if it has one.
    SideFileAccess* side_files = nullptr;
    bool side_files_opened = false;
    std::optional<std::string> side_route;
};

// The route of the page's origin under which the dropped files are served.
inline constexpr std::string_view DROP_ROUTE = "/.well-known/vorn-drop/";

// Watches the drags over `window` (before the web view sees them) and reads their file lists.
// `relay` must outlive the window.
void watch_drops(GtkWidget* window, DropRelay& relay);

// Answers a request under DROP_ROUTE: "files" lists the dropped files (the first one, a model,
// with the route of its side files), "<drop>/<n>" gives the bytes of file n of that drop.
void answer_drop_request(DropRelay& relay, WebKitURISchemeRequest* request, std::string_view path);

// The script that every page of `origin` (e.g. "vorn://localhost") runs first: it gives a drop
// event that came without files the files of the drop and passes it on to the page's handlers.
std::string drop_relay_script(std::string_view origin);

}  // namespace vorn::gtk
