// Opening a file or a link with its default handler through the Windows shell.
#pragma once

#include <string_view>

namespace vorn::win32 {

// One ShellExecuteW "open" of `target` (no owner window, parameters or working folder, shown
// normally); true when the shell accepted it. Does not wait for the handler. A target with a NUL
// fails. COM must be initialised on the calling thread, as for every shell call.
bool shell_execute_open(std::string_view target);

}  // namespace vorn::win32
