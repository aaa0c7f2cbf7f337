/*
 * Picks the launch file from the process arguments, or gives the window's text for arguments that
 * were not opened.
 */
#include "launch.h"

#include <utility>

#include "model_file.h"
#include "read_file.h"
#include "unopened_arguments.h"

namespace vorn {

std::optional<std::string> find_model_argument(std::span<const std::string> args) {
    if (args.empty()) return std::nullopt;
    // subspan(1) skips the program path and needs at least one element, hence the check above.
    for (const std::string& arg : args.subspan(1)) {
        if (is_supported_model_path(arg) && is_existing_file(arg)) return arg;
    }
    return std::nullopt;
}

std::optional<std::string> launch_refusal(std::span<const std::string> args) {
    if (args.size() < 2) return std::nullopt;
    auto note = unopened_arguments_note(args.subspan(1), args.subspan(1));
    if (!note) return std::nullopt;
    return std::move(note->window);
}

}  // namespace vorn
