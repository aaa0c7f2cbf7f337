// The one-time route by which the page fetches the raw bytes of the model file last offered to
// it, instead of the file's base64 inside a command's answer. As strict as the side files' route:
// a secret token for that one file, served once, gone when the next file is offered, and only
// while the file is the one the host looked at (same size, same modification time).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "model_route_access.h"
#include "platform/posix/side_folder.h"

namespace vorn {

// The route of the page's origin under which a model file is served: <MODEL_ROUTE><token>.
inline constexpr std::string_view MODEL_ROUTE = "/.well-known/vorn-model/";

// What tells a file changed: its size and its modification time, in nanoseconds.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// A model file held open from the moment the host looked at it.
struct RouteFile {
    UniqueFd fd;
    FileStamp stamp;
};

// How the route reaches the file system; the system's own in platform/posix/route_files.cpp.
struct RouteFileSystem {
    // Opens a regular file for reading; the error is the read's own text.
    std::function<std::expected<RouteFile, std::string>(const std::string& path)> open;
    // The stamp of the file at `path` now; nothing when it is gone or cannot be told.
    std::function<std::optional<FileStamp>(const std::string& path)> stamp_of;
};
RouteFileSystem system_route_files();

// Why a request of the route gets no file: `changed` when the file is no longer the one offered,
// else the route is not (or no longer) one the host handed out.
struct RouteDenial {
    bool changed = false;
    std::string reason;
};

class ModelRoute final : public ModelRouteAccess {
  public:
    // `random_token` gives each offer its secret part; tests hand in their own.
    explicit ModelRoute(RouteFileSystem files, std::function<std::string()> random_token);

    std::expected<RouteOffer, std::string> offer(const std::string& path) override;

    // The file that a request names by `rest`, its path after MODEL_ROUTE. The route is used up
    // by its first request, whatever that request gets.
    std::expected<RouteFile, RouteDenial> take(std::string_view rest);

  private:
    RouteFileSystem files_;
    std::function<std::string()> random_token_;
    // Offers come from the commands' threads, requests from the web view's.
    std::mutex mutex_;
    std::string token_;
    std::string path_;
    std::optional<RouteFile> file_;
};

}  // namespace vorn
