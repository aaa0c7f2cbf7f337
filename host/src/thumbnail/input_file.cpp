/*
 * Opens a path as a stdio stream and reads it whole, handing every failure back as a ReadError.
 * The size taken from the opened descriptor travels in OpenFile and decides how much is later
 * read. Reading moves the stream, so a second read of the same non-empty OpenFile would report it
 * truncated.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorn::thumb {
namespace {

// What a path that is not a regular file names, for the message.
std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

ReadError system_error(int code) { return {ErrorKind::unreadable, std::strerror(code)}; }

}  // namespace

std::expected<OpenFile, ReadError> open_model_file(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(system_error(errno));
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(ReadError{ErrorKind::not_a_file, kind_of(info.st_mode)});
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error(errno));
    // From here the stream owns the descriptor, and each later return on failure closes both.
    FilePtr file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(system_error(error));
    }
    if (::fstat(fd, &info) != 0) return std::unexpected(system_error(errno));
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(ReadError{ErrorKind::not_a_file, kind_of(info.st_mode)});
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Only the non-blocking flag is cleared; the other status flags stay as they were.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(system_error(errno));
    }
    return OpenFile{std::move(file), std::uint64_t(info.st_size)};
}

std::expected<std::string, ReadError> read_whole_model_file(OpenFile& open, std::uint64_t max) {
    if (open.size > max) {
        return std::unexpected(
            ReadError{ErrorKind::too_large, std::to_string(open.size) + " bytes"});
    }
    std::string bytes(std::size_t(open.size), '\0');
    // An empty file asks for 0 bytes, gets 0 and yields an empty string. A short count means
    // either a read error, told by ferror, or an early end.
    if (std::fread(bytes.data(), 1, bytes.size(), open.file.get()) != bytes.size()) {
        if (std::ferror(open.file.get())) return std::unexpected(system_error(errno));
        return std::unexpected(
            ReadError{ErrorKind::truncated, "the file shrank while it was read"});
    }
    return bytes;
}

}  // namespace vorn::thumb
