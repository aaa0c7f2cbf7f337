#include "application.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../second_instance.h"
#include "../../texts.h"
#include "../../unopened_arguments.h"
#include "cad_library_answer.h"
#include "exit_codes.h"

namespace vorn::gtk {
namespace {

void present_main_window(GtkApplication* app, Host& host) {
    if (!host.main_window) {
        host.routes.emplace(PageRoutes{host.config->origin, host.config->assets, host.drops,
                                       host.side_files, host.model_route,
                                       find_cad_library_folder()});
        host.main_window = create_main_window(app, *host.config, *host.routes, *host.commands);
        host.shell->set_main_window(host.main_window->window, host.main_window->view);
        // The page hears it once it listens.
        if (host.launch_refusal) show_refusal(*host.shell, *host.launch_refusal);
    }
    gtk_window_present(host.main_window->window);
}

// A remote command line is a later launch of the program: it goes to the running window and
// that process ends with 0. The first instance's own command line opens the window.
int on_command_line(GApplication* app, GApplicationCommandLine* line, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    if (!g_application_command_line_get_is_remote(line)) {
        present_main_window(GTK_APPLICATION(app), host);
        return EXIT_OK;
    }
    int argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(line, &argc);
    const std::vector<std::string> args(argv, argv + argc);
    const char* cwd = g_application_command_line_get_cwd(line);
    const auto note =
        on_second_instance(args, cwd != nullptr ? cwd : "", *host.shell, host.commands->page_paths);
    // Printed on the second launch's own standard error; it still ends with 0.
    if (note) g_application_command_line_printerr(line, "%s\n", note->c_str());
    return EXIT_OK;
}

// Started by the session bus instead of a command line: show the window as well.
void on_activate(GApplication* app, gpointer data) {
    present_main_window(GTK_APPLICATION(app), *static_cast<Host*>(data));
}

}  // namespace

std::string bus_application_id(std::string_view identifier) {
    std::string id;
    bool element_start = true;
    for (const char c : identifier) {
        if (c == '.') {
            id += c;
            element_start = true;
            continue;
        }
        if (element_start && c >= '0' && c <= '9') id += '_';
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        id += allowed ? c : '_';
        element_start = false;
    }
    return id;
}

GtkApplication* create_application(std::string_view identifier, Host& host) {
    const std::string id = bus_application_id(identifier);
    // The program name becomes the window's class on X11; with the bus id it matches the app id
    // of a Wayland window, so the desktop entry's StartupWMClass finds the window on both.
    g_set_prgname(id.c_str());
    GtkApplication* app = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), &host);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), &host);
    return app;
}

int run_application(GtkApplication* app, Host& host, int argc, char** argv) {
    if (!gtk_init_check()) {
        const char* display = g_getenv("DISPLAY");
        const std::string name(host.config->identity.name);
        std::fprintf(stderr, "%s\n", texts::cannot_open_display(name, display).c_str());
        return EXIT_STARTUP_FAILED;
    }
    // GApplication already runs alone when there is no session bus at all; a bus that refuses
    // the name (another user's instance, a policy) gets the same treatment.
    g_autoptr(GError) error = nullptr;
    if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
        const std::string name(host.config->identity.name);
        std::fprintf(stderr, "%s\n", texts::running_alone(name, error->message).c_str());
        g_clear_error(&error);
        g_application_set_flags(G_APPLICATION(app),
                                static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                               G_APPLICATION_NON_UNIQUE));
        if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
            std::fprintf(stderr, "%s\n", texts::error_while_running(name, error->message).c_str());
            return EXIT_STARTUP_FAILED;
        }
    }
    return g_application_run(G_APPLICATION(app), argc, argv);
}

}  // namespace vorn::gtk
