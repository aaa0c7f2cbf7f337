// Starts VORN 3D Viewer: the launch file, the single-instance guard, the dialog facility, the
// command dispatch and the configuration, in that order, then the application.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../commands.h"
#include "../../config.h"
#include "../../launch.h"
#include "../../session_bus_address.h"
#include "../../texts.h"
#include "application.h"
#include "background.h"
#include "exit_codes.h"
#include "gtk_shell.h"

namespace {

// Before any thread starts: the environment is changed only while the process is single.
void keep_the_sandbox_off_unusable_buses() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An unset variable stays unset; only an address that is present and judged unusable gets
    // replaced.
    if (address == nullptr) return;
    const auto why = vorn::unusable_bus_address(address);
    if (!why) return;
    std::fprintf(
        stderr, "%s\n",
        vorn::texts::running_without_session_bus(vorn::PRODUCT.name, address, *why).c_str());
    setenv("DBUS_SESSION_BUS_ADDRESS", vorn::DISABLED_BUS_ADDRESS, 1);
}

}  // namespace

int main(int argc, char** argv) {
    // Stays the first statement: setenv() must not race with a getenv() in another thread, and
    // GLib may start threads once the application is set up.
    keep_the_sandbox_off_unusable_buses();
    const std::vector<std::string> args(argv, argv + argc);
    const std::optional<std::string> launch_path = vorn::find_model_argument(args);
    vorn::LaunchArg launch_arg(launch_path);

    // The host keeps plain pointers to locals of main(), which live until run_application() has
    // returned. The application is declared after the host, so it is released before it.
    vorn::gtk::Host host;
    // A refusal is looked for only when the arguments yielded no model path.
    if (!launch_path) host.launch_refusal = vorn::launch_refusal(args);
    g_autoptr(GtkApplication) app = vorn::gtk::create_application(vorn::PRODUCT.identifier, host);

    vorn::gtk::GtkShell shell;
    host.shell = &shell;
    vorn::CommandContext commands{launch_arg, shell};
    commands.background = vorn::gtk::run_in_background;
    commands.side_files = &host.side_files;
    commands.model_route = &host.model_route;
    host.drops.side_files = &host.side_files;
    host.commands = &commands;
    // A placeholder error that the lambda below overwrites when it runs.
    std::expected<vorn::Config, std::string> config = std::unexpected("not built");
    // Two failures are told apart: `built` says whether the lambda could be run on a stack of this
    // size, `config` whether the configuration itself came out.
    const auto built = vorn::run_with_stack(vorn::CONFIG_THREAD_STACK_BYTES,
                                            [&config] { config = vorn::materialise_config(); });
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().c_str());
        return vorn::gtk::EXIT_STARTUP_FAILED;
    }
    if (!config) {
        std::fprintf(stderr, "%s\n", vorn::texts::configuration_failed(config.error()).c_str());
        return vorn::gtk::EXIT_STARTUP_FAILED;
    }
    // Points into the local `config`, which must not be reassigned from here on.
    host.config = &*config;

    return vorn::gtk::run_application(app, host, argc, argv);
}
