// The model route's file system on POSIX systems (see model_route.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../../model_route.h"
#include "../../read_file.h"

namespace vorn {
namespace {

FileStamp stamp_of(const struct stat& info) {
    return {.size = static_cast<std::uint64_t>(info.st_size),
            .modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                           info.st_mtim.tv_nsec};
}

// The same refusals as read_whole_file's, so that the page shows the same texts either way.
std::expected<RouteFile, std::string> open_regular(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
    // Non-blocking so that opening a FIFO cannot hang the caller; no effect on regular files.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return std::unexpected(os_error_text(EINVAL));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(os_error_text(errno));
    return RouteFile{.fd = std::move(fd), .stamp = stamp_of(info)};
}

std::optional<FileStamp> stamp_now(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return stamp_of(info);
}

}  // namespace

RouteFileSystem system_route_files() { return {.open = open_regular, .stamp_of = stamp_now}; }

}  // namespace vorn
