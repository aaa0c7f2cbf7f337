#include "read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "huge_pages.h"
#include "texts.h"

namespace vorn {
namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads until `size` bytes are in or the file ends; retries interrupted reads. Linux moves at
// most about 2 GiB per read call, so very large files take more than one.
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

}  // namespace

std::string os_error_text(int code) {
    std::string message = std::system_category().message(code);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return texts::os_error(message, code);
}

std::expected<FileBytes, std::string> read_whole_file(std::string_view path) {
    // A NUL would cut the name short and open some other file.
    if (path.find('\0') != std::string_view::npos) return std::unexpected(os_error_text(EINVAL));
    const std::string name(path);
    // Non-blocking so that opening a FIFO cannot hang the caller; no effect on regular files.
    Descriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat info{};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
    // Devices, FIFOs and sockets have no size and may never end (/dev/zero): refused.
    if (!S_ISREG(info.st_mode)) return std::unexpected(os_error_text(EINVAL));

    FileBytes result;
    const auto size = static_cast<std::size_t>(info.st_size);
    result.data = std::make_unique_for_overwrite<std::byte[]>(size);
    prefer_huge_pages(result.data.get(), size);
    const auto got = read_up_to(file.get(), result.data.get(), size);
    if (!got) return std::unexpected(os_error_text(got.error()));
    result.size = *got;
    if (result.size < size) return result;

    // The file may have grown since fstat, or report no size at all (as /proc files do).
    std::vector<std::byte> tail;
    std::array<std::byte, 64 * 1024> chunk;
    for (;;) {
        const auto more = read_up_to(file.get(), chunk.data(), chunk.size());
        if (!more) return std::unexpected(os_error_text(more.error()));
        if (*more == 0) break;
        tail.insert(tail.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*more));
    }
    if (tail.empty()) return result;
    auto whole = std::make_unique_for_overwrite<std::byte[]>(result.size + tail.size());
    if (result.size > 0) std::memcpy(whole.get(), result.data.get(), result.size);
    std::memcpy(whole.get() + result.size, tail.data(), tail.size());
    result.data = std::move(whole);
    result.size += tail.size();
    return result;
}

}  // namespace vorn
