#include "second_instance.h"

#include "bridge_protocol.h"
#include "launch.h"

namespace vorn {

void on_second_instance(std::span<const std::string> args, std::string_view /*working_directory*/,
                        Shell& shell) {
    // Raised first, so that a launch without a usable file still brings the window forward.
    shell.raise_main_window();
    const auto path = find_model_argument(args);
    if (!path) return;
    shell.emit_event("open-file", to_json_text(Json(*path)));
}

}  // namespace vorn
