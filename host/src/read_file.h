// What the core asks of the system's file system: whole-file reads and writes, the system's error
// texts and the conversion between the core's UTF-8 path texts and the system's own paths. One
// implementation per system lives under platform/ (posix/files.cpp, win32/files.cpp).
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

// A file's bytes, not initialised before the read fills them.
struct FileBytes {
    std::unique_ptr<std::byte[]> data;
    std::size_t size = 0;

    std::span<const std::byte> bytes() const { return {data.get(), size}; }
};

// The whole file, read in one go into a buffer of the file's size. The error is the system's
// message followed by " (os error N)".
std::expected<FileBytes, std::string> read_whole_file(std::string_view path);

// Whether `path` names something that is there and is not a folder.
bool is_existing_file(std::string_view path);

// Writes `bytes` as the whole content of the file at `path`, made if missing and emptied first if
// not. Only a regular file is written: a folder, device or pipe is refused. A write that fails
// part way removes what it wrote, so no half file is left. The error is that of the reads.
std::expected<void, std::string> write_whole_file(std::string_view path,
                                                  std::span<const std::byte> bytes);

// "<system message> (os error N)", the message in the user's language without its line break.
std::string os_error_text(int code);

// The form of a read error: `message` without its trailing line breaks, then " (os error N)".
std::string os_error_text(std::string message, int code);

// A read of at most `size` bytes into `into`, short only at the end of the file; the error is
// the system's error code.
using ReadUpTo = std::function<std::expected<std::size_t, int>(std::byte* into, std::size_t size)>;

// The bytes of an open file whose size the system gave as `size`: that many are read into one
// buffer, and whatever the file has grown by since is read on to its end.
std::expected<FileBytes, int> read_sized_file(std::size_t size, const ReadUpTo& read_up_to);

// The system's path for a path text of the core (UTF-8), and back. On POSIX systems both keep
// the bytes as they are; on Windows they convert between UTF-8 and UTF-16.
std::filesystem::path native_path(std::string_view path);
std::string path_text(const std::filesystem::path& path);

}  // namespace vorn
