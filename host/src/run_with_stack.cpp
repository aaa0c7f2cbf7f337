/*
 * Runs a callable on a new thread and turns an exception that escapes it into error text. The
 * shared Work sits on the caller's stack and is read again after run_on_new_thread returns, so
 * that call must not return before the thread has finished with it.
 */
#include "run_with_stack.h"

#include <exception>
#include <utility>

#include "platform/system.h"

namespace vorn {
namespace {

struct Work {
    std::function<void()> run;
    std::string failure;  // what escaped `run`, if anything
    // Separate from the text because what() may be empty, which would otherwise pass for success.
    bool failed = false;
};

void run_guarded(Work& work) {
    try {
        work.run();
    } catch (const std::exception& error) {
        work.failed = true;
        work.failure = error.what();
    } catch (...) {
        work.failed = true;
        work.failure = "unknown exception";
    }
}

std::string size_text(std::size_t bytes) {
    constexpr std::size_t MIB = 1024 * 1024;
    // 8388608 gives "8MiB", while 1000 gives "1000 bytes".
    if (bytes % MIB == 0) return std::to_string(bytes / MIB) + "MiB";
    return std::to_string(bytes) + " bytes";
}

void thread_main(void* work) { run_guarded(*static_cast<Work*>(work)); }

}  // namespace

std::expected<void, std::string> run_with_stack(std::size_t bytes, std::function<void()> work) {
    Work state{.run = std::move(work), .failure = {}, .failed = false};
    if (auto ran = run_on_new_thread(bytes, &thread_main, &state); !ran) {
        return std::unexpected("unable to create thread with " + size_text(bytes) +
                               " stack: " + ran.error());
    }
    if (state.failed) return std::unexpected(std::move(state.failure));
    return {};
}

}  // namespace vorn
