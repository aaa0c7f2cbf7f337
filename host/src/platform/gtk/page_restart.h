// A page whose web process ended (the system's out-of-memory killer, a crash in the graphics
// stack) leaves the window with its last picture and nothing behind it: no command is answered
// and no second launch is heard. This loads the page again in a new process and tells it why.
#pragma once

#include <webkit/webkit.h>

#include <string>

namespace vorn::gtk {

// Loads `start_uri` again in `view` whenever its web process ends without being asked to; the
// bridge (attached before) has forgotten the old page's calls by then, so the event waits for
// the new page's listener: event::VIEW_RESTARTED, its payload the reason, "crashed" or "memory".
// Give up after a few ends in a row within a short time: a page that cannot start would otherwise
// be restarted without end.
void restart_page_when_its_process_ends(WebKitWebView* view, std::string start_uri);

}  // namespace vorn::gtk
