// Work of the command dispatch that runs on a thread of its own and comes back to the main loop.
#pragma once

#include "../../commands.h"

namespace vorn::gtk {

// Runs `work` on a new thread, then `then` on the thread of the default main context.
void run_in_background(Task work, Task then);

}  // namespace vorn::gtk
