#include "run_with_stack.h"

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "read_file.h"

namespace vorn {
namespace {

struct Work {
    std::function<void()> run;
    std::string failure;  // what escaped `run`, if anything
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
    if (bytes % MIB == 0) return std::to_string(bytes / MIB) + "MiB";
    return std::to_string(bytes) + " bytes";
}

std::string creation_failure(std::size_t bytes, int code) {
#ifdef _WIN32
    const std::string reason = os_error_text(code);  // the system's words for its error code
#else
    const std::string reason = std::system_category().message(code);
#endif
    return "unable to create thread with " + size_text(bytes) + " stack: " + reason;
}

#ifdef _WIN32
DWORD WINAPI thread_main(LPVOID argument) {
    run_guarded(*static_cast<Work*>(argument));
    return 0;
}
#else
void* thread_main(void* argument) {
    run_guarded(*static_cast<Work*>(argument));
    return nullptr;
}
#endif

}  // namespace

std::expected<void, std::string> run_with_stack(std::size_t bytes, std::function<void()> work) {
    Work state{.run = std::move(work), .failure = {}, .failed = false};
#ifdef _WIN32
    HANDLE thread = CreateThread(nullptr, bytes, &thread_main, &state,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr)
        return std::unexpected(creation_failure(bytes, static_cast<int>(GetLastError())));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0)
        return std::unexpected(creation_failure(bytes, error));
    struct Destroy {
        pthread_attr_t* attributes;
        ~Destroy() { pthread_attr_destroy(attributes); }
    } destroy{&attributes};
    if (const int error = pthread_attr_setstacksize(&attributes, bytes); error != 0)
        return std::unexpected(creation_failure(bytes, error));
    pthread_t thread;
    if (const int error = pthread_create(&thread, &attributes, &thread_main, &state); error != 0)
        return std::unexpected(creation_failure(bytes, error));
    pthread_join(thread, nullptr);
#endif
    if (state.failed) return std::unexpected(std::move(state.failure));
    return {};
}

}  // namespace vorn
