// What the portable core asks of the system beyond its files: the memory free for a model, the
// shape of a path, and a thread with a stack of a chosen size. One implementation per system:
// platform/posix/system.cpp and platform/win32/system.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The memory the machine can still give without swapping, in bytes; nothing when unknown.
// MemAvailable of /proc/meminfo on Linux, the free physical memory on Windows.
std::optional<std::uint64_t> machine_available_memory();

// Whether `c` separates the steps of a path: '/', and on Windows '\' as well.
bool is_path_separator(char c);

// The length of the part of `path` that names a drive (E:) or a network share (\\server\share),
// which is never a file's name; only Windows has one.
std::size_t path_root_length(std::string_view path);

// Runs `body(argument)` on a new thread whose stack is `stack_bytes` long and waits for it to
// end; `body` must not throw. The error is the system's reason when the thread cannot be made.
std::expected<void, std::string> run_on_new_thread(std::size_t stack_bytes, void (*body)(void*),
                                                   void* argument);

}  // namespace vorn
