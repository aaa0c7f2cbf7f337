#include "launch_prefetch.h"

#include <system_error>
#include <utility>

#include "read_file.h"
#include "texts.h"

namespace vorn {

std::optional<LaunchPrefetch::Stamp> LaunchPrefetch::stamp_of(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file(native_path(path));
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    Stamp stamp;
    stamp.size = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    stamp.modified = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    return stamp;
}

void LaunchPrefetch::start(const std::string& path, ReadModel read) {
    std::lock_guard lock(mutex_);
    if (!path_.empty()) return;
    // Taken before the read: a change during the read shows as another stamp at take().
    const auto stamp = stamp_of(path);
    if (!stamp) return;
    path_ = path;
    stamp_ = *stamp;
    reader_ = std::jthread([this, path, read = std::move(read)](std::stop_token stop) {
        ModelRead done = read(path, std::move(stop));
        // Only take() reads the result, and only after joining this thread.
        result_ = std::move(done);
    });
}

std::optional<ModelRead> LaunchPrefetch::take(const std::string& path,
                                              const std::stop_token& stop) {
    std::lock_guard lock(mutex_);
    if (!reader_.joinable() || path != path_) return std::nullopt;
    {
        // A question given up while the read runs stops the read as well.
        std::stop_callback stop_reading(
            stop, [reading = reader_.get_stop_source()]() mutable { reading.request_stop(); });
        reader_.join();
    }
    std::optional<ModelRead> result = std::exchange(result_, std::nullopt);
    if (stop.stop_requested()) return std::unexpected(std::string(texts::LOAD_REPLACED));
    const auto now = stamp_of(path);
    if (!now || *now != stamp_) return std::nullopt;
    return result;
}

}  // namespace vorn
