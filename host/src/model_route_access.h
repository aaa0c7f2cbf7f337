// What the commands need of the one-time route by which the page fetches a model file's raw
// bytes: the offer of a route for a file the host has just looked at.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace vorn {

// Where the page fetches the file, and how many bytes it will get.
struct RouteOffer {
    std::string route;
    std::uint64_t size = 0;
};

class ModelRouteAccess {
  public:
    virtual ~ModelRouteAccess() = default;

    // Opens the file at `path` for the page: from now on it, and no file offered before, may be
    // fetched once under the route given. The error is the read's own text (missing,
    // unreadable, a folder).
    virtual std::expected<RouteOffer, std::string> offer(const std::string& path) = 0;
};

}  // namespace vorn
