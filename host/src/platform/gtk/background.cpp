/*
 * Runs the work on a detached thread, then queues the follow-up on the default main context, where
 * it is called once.
 */
#include "background.h"

#include <glib.h>

#include <thread>
#include <utility>

namespace vorn::gtk {

void run_in_background(Task work, Task then) {
    std::thread([work = std::move(work), then = std::move(then)]() mutable {
        work();
        auto* back = new Task(std::move(then));
        // The heap copy outlives this thread; GLib frees it through the destroy callback once the
        // source is removed, even when the task threw.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                // Nothing may be thrown through the main loop's C frames.
                try {
                    (*static_cast<Task*>(data))();
                } catch (...) {
                    g_warning("an answer from a background read could not be given");
                }
                return G_SOURCE_REMOVE;
            },
            back, [](gpointer data) { delete static_cast<Task*>(data); });
    }).detach();
}

}  // namespace vorn::gtk
