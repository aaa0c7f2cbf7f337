// Reading a whole file into memory.
#pragma once

#include <cstddef>
#include <expected>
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

// "<system message> (os error N)".
std::string os_error_text(int code);

}  // namespace vorn
