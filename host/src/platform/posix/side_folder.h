// A model's folder, held open, and the files that may be opened inside it, through POSIX file
// descriptors (side_folder.cpp).
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

namespace vorn {

// An open file descriptor, closed with its owner.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    // Hands the descriptor over to a new owner.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_ = -1;
};

// A regular file opened for reading, and its size when it was opened.
struct SideFile {
    UniqueFd fd;
    std::int64_t size = 0;
};

// Why a file inside the folder could not be opened.
enum class SideOpenFailure {
    missing,       // there is no such file
    refused_link,  // a symbolic link on the way leads out of the folder (or, where links
                   // cannot be checked, is a link at all)
    not_a_file,    // a folder, a device, a FIFO or a socket
    unreadable,    // anything else the system refused
};

class SideFolder {
  public:
    // The folder of the model at `model_path` (the process's working folder for a bare name),
    // held open, so that a later rename or change of the working folder does not move it.
    static std::expected<SideFolder, int> of_model(std::string_view model_path);

    // Opens `relative` (steps joined by "/", no "..", as side_file_path gives it) for reading,
    // never leaving the folder: a symbolic link is followed only while it stays inside, and the
    // check and the open are one step, so a link swapped in meanwhile cannot lead out.
    std::expected<SideFile, SideOpenFailure> open(std::string_view relative) const;

    // The same through one openat() per step that follows no symbolic link at all: the way of
    // systems without openat2(), kept apart so that tests reach it on any kernel.
    std::expected<SideFile, SideOpenFailure> open_without_links(std::string_view relative) const;

  private:
    explicit SideFolder(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace vorn
