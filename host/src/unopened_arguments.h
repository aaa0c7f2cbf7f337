// Why the arguments of a second launch name no file that the viewer opens, told to that launch.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace vorn {

// One line (no line break) naming each argument and why it was not opened, as typed in `typed`;
// `resolved` holds the same arguments as the file system should see them (same length). Nothing
// when there are no arguments: then nothing was asked for.
std::optional<std::string> unopened_arguments_note(std::span<const std::string> typed,
                                                   std::span<const std::string> resolved);

}  // namespace vorn
