// A second launch of the program, handed over by the single-instance guard to the running one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "page_paths.h"
#include "shell.h"

namespace vorn {

// Raises the window `main`, then emits event::OPEN_FILE with the first usable model argument, as
// the page's text for it (`paths` keeps a path that is not UTF-8 under that text). A relative
// argument names a file in the second launch's `working_directory`, so it is made absolute
// against that folder before it is tested and sent; absolute ones are used as they are. When the
// launch named files but none could be opened, the window's status line is told why, and the
// result is the one line to show the second launch; otherwise the result is nothing.
std::optional<std::string> on_second_instance(std::span<const std::string> args,
                                              std::string_view working_directory, Shell& shell,
                                              PagePaths& paths);

// `path` taken relative to `working_directory` when it is relative and the folder is known.
std::string resolve_in(std::string_view working_directory, std::string_view path);

}  // namespace vorn
