// The file system on POSIX systems: reads and writes through file descriptors, errno texts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "../../read_file.h"
#include "regular_file.h"

namespace vorn {

int Descriptor::close() {
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

namespace {

// Why a file of this mode is not read: a folder as the system says it, anything else that is
// not a regular file (device, FIFO, socket: no size, and maybe no end) as an invalid argument.
int not_regular_error(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

// Retries interrupted reads. Linux moves at most about 2 GiB per read call, so very large files
// take more than one.
std::expected<std::size_t, int> read_up_to(int fd, std::byte* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Retries interrupted and short writes; the error is errno.
int write_all(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return 0;
}

}  // namespace

std::string os_error_text(int code) {
    return os_error_text(std::system_category().message(code), code);
}

std::filesystem::path native_path(std::string_view path) { return std::filesystem::path(path); }

std::string path_text(const std::filesystem::path& path) { return path.string(); }

bool is_existing_file(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    std::error_code error;
    const auto status = std::filesystem::status(native_path(path), error);
    if (error) return false;
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::expected<OpenedFile, std::string> open_regular_file(std::string_view path) {
    // A NUL would cut the name short and open some other file.
    if (path.find('\0') != std::string_view::npos) return std::unexpected(os_error_text(EINVAL));
    const std::string name(path);
    struct stat info{};
    if (::stat(name.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
    if (const int error = not_regular_error(info.st_mode))
        return std::unexpected(os_error_text(error));
    // Non-blocking, and never taking a terminal as ours, should a device have been swapped in.
    Descriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return std::unexpected(os_error_text(errno));
    if (::fstat(file.get(), &info) != 0) return std::unexpected(os_error_text(errno));
    if (const int error = not_regular_error(info.st_mode))
        return std::unexpected(os_error_text(error));
    return OpenedFile{std::move(file), static_cast<std::size_t>(info.st_size)};
}

std::expected<FileBytes, std::string> read_whole_file(std::string_view path) {
    auto opened = open_regular_file(path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const int fd = opened->file.get();
    auto bytes = read_sized_file(opened->size, [fd](std::byte* into, std::size_t size) {
        return read_up_to(fd, into, size);
    });
    if (!bytes) return std::unexpected(os_error_text(bytes.error()));
    return std::move(*bytes);
}

std::expected<void, std::string> write_whole_file(std::string_view path,
                                                  std::span<const std::byte> bytes) {
    if (path.find('\0') != std::string_view::npos) return std::unexpected(os_error_text(EINVAL));
    const std::string name(path);
    // Not truncated on open: a device or pipe found there must be refused untouched. Non-blocking
    // so that a FIFO without a reader fails at once instead of hanging the caller.
    Descriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (file.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat info{};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(os_error_text(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(os_error_text(EINVAL));
    if (::ftruncate(file.get(), 0) != 0) return std::unexpected(os_error_text(errno));

    int error = write_all(file.get(), bytes);
    const int closed = file.close();
    if (error == 0) error = closed;
    if (error != 0) {
        ::unlink(name.c_str());
        return std::unexpected(os_error_text(error));
    }
    return {};
}

}  // namespace vorn
