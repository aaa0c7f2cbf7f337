// The system on Windows: the free physical memory, paths with drives, shares and both slashes,
// Windows threads.
#include "../system.h"

#include <windows.h>

#include "../../read_file.h"

namespace vorn {
namespace {

// Lives on the stack of run_on_new_thread, which waits for the thread without a time limit, so the
// pointer handed to thread_main stays valid while the body runs.
struct Start {
    void (*body)(void*);
    void* argument;
};

DWORD WINAPI thread_main(LPVOID start) {
    const auto& [body, argument] = *static_cast<Start*>(start);
    body(argument);
    return 0;
}

}  // namespace

std::optional<std::uint64_t> machine_available_memory() {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless dwLength holds the size of the structure.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return status.ullAvailPhys;
}

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

std::size_t path_root_length(std::string_view path) {
    const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // Both "C:\a" and the drive-relative "C:a" give 2: a separator after the colon is not counted.
    if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') return 2;
    if (path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) {
        // In "\\srv\share\x" the first search stops at 5 and the second at 11, so the root is
        // "\\srv\share". A path that ends before either separator is all root.
        const std::size_t server_end = path.find_first_of("\\/", 2);
        if (server_end == std::string_view::npos) return path.size();
        const std::size_t share_end = path.find_first_of("\\/", server_end + 1);
        return share_end == std::string_view::npos ? path.size() : share_end;
    }
    return 0;
}

std::expected<void, std::string> run_on_new_thread(std::size_t stack_bytes, void (*body)(void*),
                                                   void* argument) {
    Start start{body, argument};
    // Without this flag the size would set the memory committed at the start, not the address
    // space reserved for the stack.
    HANDLE thread = CreateThread(nullptr, stack_bytes, &thread_main, &start,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // The system's words for its error code.
    if (thread == nullptr) return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

}  // namespace vorn
