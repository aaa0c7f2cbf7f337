// Handing a file or a link to the desktop's default handler, with one retry for paths.
#pragma once

#include <string_view>

#include "shell.h"

namespace vorn {

// True when the shell accepted `target`. A target with a NUL fails at once. When the first
// attempt fails and `target` names an existing entry, its absolute, normalised form is tried once.
bool shell_open(Shell& shell, std::string_view target);

}  // namespace vorn
