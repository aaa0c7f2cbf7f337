// The GtkApplication: the single-instance guard on the session bus, the window `main` for the
// first instance, and a later launch handed over to it.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

#include "../../commands.h"
#include "../../config.h"
#include "../../model_route.h"
#include "../../side_files.h"
#include "drop_relay.h"
#include "gtk_shell.h"
#include "main_window.h"
#include "page_scheme.h"

namespace vorn::gtk {

// What the application's handlers reach. Filled in by the start-up, in its order, before the
// application runs.
struct Host {
    const Config* config = nullptr;
    CommandContext* commands = nullptr;
    GtkShell* shell = nullptr;
    DropRelay drops;
    SideFiles side_files;
    ModelRoute model_route{system_route_files(), SideFiles::random_route_token};
    std::optional<PageRoutes> routes;
    std::optional<MainWindow> main_window;
    // Why the launch's arguments gave no launch file, for the window's status line; nothing when
    // they gave one or there were none.
    std::optional<std::string> launch_refusal;
};

// The name under which the application is unique on the session bus. A bus name's elements
// cannot begin with a digit, so "com.vorn.3dviewer" becomes "com.vorn._3dviewer", the usual
// escape of such names; other characters a bus name cannot hold become "_".
std::string bus_application_id(std::string_view identifier);

// The application, unique on the session bus under `identifier`, with the handler of its
// command lines (its own and those a later launch hands over). `host` must outlive it.
GtkApplication* create_application(std::string_view identifier, Host& host);

// Opens the display, registers the application (a lone instance when the session bus cannot
// have it) and runs it. The result is the process's exit code.
int run_application(GtkApplication* app, Host& host, int argc, char** argv);

}  // namespace vorn::gtk
