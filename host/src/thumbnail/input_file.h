// Opens the model file the thumbnailer was given, refusing anything but a regular file: a folder,
// a named pipe (whose read would wait forever for a writer), a device (/dev/zero never ends, a
// terminal waits for typing) or a socket.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <memory>
#include <string>

#include "read_error.h"

namespace vorn::thumb {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

struct OpenFile {
    FilePtr file;
    std::uint64_t size = 0;  // when it was opened: a file that changes later is read as it was
};

// What the path names is looked at before it is opened (links followed), and again on the opened
// descriptor, so a file swapped in between is caught too. The open never waits: it is made
// non-blocking, and blocking again only once the file is known to be a regular one.
std::expected<OpenFile, ReadError> open_model_file(const std::string& path);

// The file whole, at most `max` bytes; a file that shrinks while it is read is refused as
// truncated, what a growing one gains after it was opened is left out.
std::expected<std::string, ReadError> read_whole_model_file(OpenFile& open, std::uint64_t max);

}  // namespace vorn::thumb
