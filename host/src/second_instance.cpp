#include "second_instance.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "bridge_protocol.h"
#include "bridge_words.h"
#include "launch.h"
#include "read_file.h"
#include "unopened_arguments.h"

namespace vorn {

std::string resolve_in(std::string_view working_directory, std::string_view path) {
    if (working_directory.empty() || path.empty()) return std::string(path);
    // operator/ keeps an absolute `path` as it is. Nothing is normalised: "a/../b" through a
    // symbolic link is not "b", and the file system should answer that, not the text.
    return path_text(native_path(working_directory) / native_path(path));
}

std::optional<std::string> on_second_instance(std::span<const std::string> args,
                                              std::string_view working_directory, Shell& shell,
                                              PagePaths& paths) {
    // Raised first, so that a launch without a usable file still brings the window forward.
    shell.raise_main_window();
    if (args.empty()) return std::nullopt;

    std::vector<std::string> resolved{args.front()};
    for (const std::string& arg : args.subspan(1))
        resolved.push_back(resolve_in(working_directory, arg));
    const auto path = find_model_argument(resolved);
    if (path) {
        shell.emit_event(event::OPEN_FILE, to_json_text(Json(paths.hand_out(*path))));
        return std::nullopt;
    }
    auto note =
        unopened_arguments_note(args.subspan(1), std::span<const std::string>(resolved).subspan(1));
    if (!note) return std::nullopt;
    show_refusal(shell, note->window);
    return std::move(note->terminal);
}

}  // namespace vorn
