// The system on POSIX systems: memory from /proc/meminfo, paths of '/' steps, POSIX threads.
#include "../system.h"

#include <pthread.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "../../memory_budget.h"

namespace vorn {
namespace {

// A pthread entry point takes a single pointer, so the function and its argument travel together
// in this.
struct Start {
    void (*body)(void*);
    void* argument;
};

void* thread_main(void* start) {
    const auto& [body, argument] = *static_cast<Start*>(start);
    body(argument);
    return nullptr;
}

// The pthread calls return their error code instead of setting errno, so the code is passed in.
std::string reason(int code) { return std::system_category().message(code); }

}  // namespace

std::optional<std::uint64_t> machine_available_memory() {
    std::ifstream meminfo("/proc/meminfo");
    if (!meminfo) return std::nullopt;
    // Files under /proc report a size of 0, so the text is read to its end rather than by size.
    std::stringstream text;
    text << meminfo.rdbuf();
    return parse_mem_available(text.str());
}

bool is_path_separator(char c) { return c == '/'; }

std::size_t path_root_length(std::string_view /*path*/) { return 0; }

std::expected<void, std::string> run_on_new_thread(std::size_t stack_bytes, void (*body)(void*),
                                                   void* argument) {
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0)
        return std::unexpected(reason(error));
    // Declared only once the init has succeeded, so each later return destroys the attributes
    // exactly once.
    struct Destroy {
        pthread_attr_t* attributes;
        ~Destroy() { pthread_attr_destroy(attributes); }
    } destroy{&attributes};
    // A size below PTHREAD_STACK_MIN is refused here with EINVAL, before any thread exists.
    if (const int error = pthread_attr_setstacksize(&attributes, stack_bytes); error != 0)
        return std::unexpected(reason(error));
    Start start{body, argument};
    pthread_t thread;
    if (const int error = pthread_create(&thread, &attributes, &thread_main, &start); error != 0)
        return std::unexpected(reason(error));
    // The new thread reads `start` from this stack frame, so returning before it ends would leave
    // it a dangling pointer.
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace vorn
