#include "model_route.h"

#include <utility>

#include "texts.h"

namespace vorn {

ModelRoute::ModelRoute(RouteFileSystem files, std::function<std::string()> random_token)
    : files_(std::move(files)), random_token_(std::move(random_token)) {}

std::expected<RouteOffer, std::string> ModelRoute::offer(const std::string& path) {
    // The route of the file before ends first, whether or not this one opens.
    std::optional<RouteFile> superseded;
    {
        std::lock_guard lock(mutex_);
        superseded = std::exchange(file_, std::nullopt);
        token_.clear();
        path_.clear();
    }
    auto file = files_.open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    RouteOffer offer{.route = {}, .size = file->stamp.size};
    std::lock_guard lock(mutex_);
    token_ = random_token_();
    path_ = path;
    file_ = std::move(*file);
    offer.route = std::string(MODEL_ROUTE) + token_;
    return offer;
}

std::expected<RouteFile, RouteDenial> ModelRoute::take(std::string_view rest) {
    std::unique_lock lock(mutex_);
    if (!file_ || token_.empty() || rest != token_)
        return std::unexpected(
            RouteDenial{.changed = false, .reason = std::string(texts::MODEL_ROUTE_NONE)});
    RouteFile file = std::move(*std::exchange(file_, std::nullopt));
    const std::string path = std::exchange(path_, {});
    token_.clear();
    lock.unlock();
    // Changed in place or replaced since the host looked at it: the page would get other bytes
    // than those of the file it was told of.
    if (files_.stamp_of(path) != file.stamp)
        return std::unexpected(
            RouteDenial{.changed = true, .reason = std::string(texts::MODEL_FILE_CHANGED)});
    return file;
}

}  // namespace vorn
