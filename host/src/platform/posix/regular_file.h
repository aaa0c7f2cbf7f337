// The one way the host opens a file it reads whole (a model file, whichever route asks for it):
// only a regular file, links followed, and never an open or a read that waits.
#pragma once

#include <unistd.h>

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace vorn {

// An open file descriptor, closed with the object.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, for callers that need to know whether the last of a write reached the file.
    int close();

  private:
    int fd_;
};

// The file at `path` opened for reading, with its size. What the path names is looked at before
// it is opened, so a device or a pipe is never opened at all (a terminal would become ours, a
// FIFO would wait for a writer), and again on the open descriptor, so a file swapped in between
// is caught too; the open itself does not wait. A folder is refused as the system refuses it
// ("Is a directory"), anything else that is not a regular file as an invalid argument. The error
// is os_error_text's.
struct OpenedFile {
    Descriptor file;
    std::size_t size;
};
std::expected<OpenedFile, std::string> open_regular_file(std::string_view path);

}  // namespace vorn
