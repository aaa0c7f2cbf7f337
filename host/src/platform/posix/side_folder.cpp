// The model's folder on Linux: openat2() with RESOLVE_BENEATH where the kernel has it (5.6 and
// later), otherwise one openat() per step without following links.
#include "side_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace vorn {
namespace {

// Non-blocking, so that a FIFO placed beside the model cannot hang the caller on open.
constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

SideOpenFailure failure_of(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return SideOpenFailure::missing;
        case EXDEV:  // RESOLVE_BENEATH: the path, or a link on it, leads out of the folder
        case ELOOP:  // O_NOFOLLOW met a link
            return SideOpenFailure::refused_link;
        case EISDIR:
            return SideOpenFailure::not_a_file;
        default:
            return SideOpenFailure::unreadable;
    }
}

// Only regular files are served; the descriptor reads blocking from here on.
std::expected<SideFile, SideOpenFailure> regular_file(UniqueFd fd) {
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(SideOpenFailure::unreadable);
    if (!S_ISREG(info.st_mode)) return std::unexpected(SideOpenFailure::not_a_file);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(SideOpenFailure::unreadable);
    return SideFile{std::move(fd), static_cast<std::int64_t>(info.st_size)};
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<SideFolder, int> SideFolder::of_model(std::string_view model_path) {
    if (model_path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
    const std::filesystem::path folder = std::filesystem::path(model_path).parent_path();
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(errno);
    return SideFolder(std::move(fd));
}

std::expected<SideFile, SideOpenFailure> SideFolder::open(std::string_view relative) const {
    const std::string name(relative);
    open_how how{};
    how.flags = READ_FLAGS;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    UniqueFd fd(
        static_cast<int>(::syscall(SYS_openat2, fd_.get(), name.c_str(), &how, sizeof how)));
    if (fd.get() >= 0) return regular_file(std::move(fd));
    // No openat2() here (an old kernel, or a sandbox that filters it): the stricter way.
    if (errno == ENOSYS || errno == EPERM) return open_without_links(relative);
    return std::unexpected(failure_of(errno));
}

std::expected<SideFile, SideOpenFailure> SideFolder::open_without_links(
    std::string_view relative) const {
    UniqueFd step_folder;
    int at = fd_.get();
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relative.find('/', start);
        const std::string step(relative.substr(start, slash - start));
        if (step.empty() || step == "." || step == "..")
            return std::unexpected(SideOpenFailure::refused_link);
        if (slash == std::string_view::npos) {
            UniqueFd fd(::openat(at, step.c_str(), READ_FLAGS | O_NOFOLLOW));
            if (fd.get() < 0) return std::unexpected(failure_of(errno));
            return regular_file(std::move(fd));
        }
        UniqueFd next(::openat(at, step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            const int error = errno;
            // O_DIRECTORY with O_NOFOLLOW on a link reports "not a directory".
            struct stat info{};
            if (::fstatat(at, step.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode))
                return std::unexpected(SideOpenFailure::refused_link);
            return std::unexpected(failure_of(error));
        }
        step_folder = std::move(next);
        at = step_folder.get();
        start = slash + 1;
    }
}

}  // namespace vorn
