// A second launch of the program, handed over by the single-instance guard to the running one.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell.h"

namespace vorn {

// Raises the window `main`, then emits "open-file" with the first usable model argument.
void on_second_instance(std::span<const std::string> args, std::string_view working_directory,
                        Shell& shell);

}  // namespace vorn
