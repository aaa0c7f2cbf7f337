// The launch file read and encoded on a thread of its own from start-up on, so that its record is
// ready, or nearly, when the page asks for it: the read overlaps the start of the web view.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "model_file.h"

namespace vorn {

using ModelRead = std::expected<ModelFile, std::string>;
// Reads the model file at a path into its record, giving up once the token is stopped.
using ReadModel = std::function<ModelRead(const std::string& path, std::stop_token stop)>;

class LaunchPrefetch {
  public:
    LaunchPrefetch() = default;
    LaunchPrefetch(const LaunchPrefetch&) = delete;
    LaunchPrefetch& operator=(const LaunchPrefetch&) = delete;
    // A read still running is stopped and waited for: the thread never outlives the record.
    ~LaunchPrefetch() = default;

    // Starts `read` of `path` on a thread of its own; a second start, or a path that names no
    // file now, starts nothing.
    void start(const std::string& path, ReadModel read);

    // The record read for `path`, taken out (a second take gives nothing), waiting for the read
    // to end; nothing when no read of `path` was started or the file has changed since (size or
    // modification time), and the caller reads the file itself. Once `stop` is requested the read
    // is stopped, what it holds let go, and the answer is texts::LOAD_REPLACED.
    std::optional<ModelRead> take(const std::string& path, const std::stop_token& stop);

  private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stamp_of(const std::string& path);

    std::mutex mutex_;
    std::string path_;
    Stamp stamp_;
    std::optional<ModelRead> result_;
    // Last, so that it is stopped and joined before the result it fills goes.
    std::jthread reader_;
};

}  // namespace vorn
