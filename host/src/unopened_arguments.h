// Why the arguments of a launch name no file that the viewer opens, told to the launch's terminal
// and to the window's status line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell.h"

namespace vorn {

// The reasons, each argument named with why it was not opened: one line (no line break) for the
// terminal, led by the program's name, and one for the window.
struct UnopenedNote {
    std::string terminal;
    std::string window;
};

// The note on the arguments in `typed`; `resolved` holds the same arguments as the file system
// should see them (same length). Nothing when there are no arguments: then nothing was asked for.
std::optional<UnopenedNote> unopened_arguments_note(std::span<const std::string> typed,
                                                    std::span<const std::string> resolved);

// Shows `text` in the page's status line, over the model shown: the event::REFUSAL, its payload
// the text as a JSON string, held until the page listens.
void show_refusal(Shell& shell, std::string_view text);

}  // namespace vorn
