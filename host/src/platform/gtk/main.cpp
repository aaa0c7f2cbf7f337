// Starts VORN 3D Viewer: the launch file, the single-instance guard, the dialog facility, the
// command dispatch and the configuration, in that order, then the application.
#include <gtk/gtk.h>

#include <cstdio>
#include <expected>
#include <string>
#include <vector>

#include "../../commands.h"
#include "../../config.h"
#include "../../launch.h"
#include "application.h"
#include "exit_codes.h"
#include "gtk_shell.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    vorn::LaunchArg launch_arg(vorn::find_model_argument(args));

    vorn::gtk::Host host;
    g_autoptr(GtkApplication) app = vorn::gtk::create_application(vorn::PRODUCT.identifier, host);

    vorn::gtk::GtkShell shell;
    host.shell = &shell;
    vorn::CommandContext commands{launch_arg, shell};
    host.commands = &commands;

    std::expected<vorn::Config, std::string> config = std::unexpected("not built");
    const auto built = vorn::run_with_stack(vorn::CONFIG_THREAD_STACK_BYTES,
                                            [&config] { config = vorn::materialise_config(); });
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().c_str());
        return vorn::gtk::EXIT_STARTUP_FAILED;
    }
    if (!config) {
        std::fprintf(stderr, "creating the generated configuration failed: %s\n",
                     config.error().c_str());
        return vorn::gtk::EXIT_STARTUP_FAILED;
    }
    host.config = &*config;

    return vorn::gtk::run_application(app, host, argc, argv);
}
