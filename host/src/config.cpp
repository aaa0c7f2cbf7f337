/*
 * Joins the build-time constants into one Config once the asset table is known to hold the
 * window's start document.
 */
#include "config.h"

#include <algorithm>

namespace vorn {

std::expected<Config, std::string> materialise_config(std::span<const AssetEntry> assets) {
    // Table paths carry a leading slash, so "index.html" is looked up as "/index.html".
    std::string start(1, '/');
    start += MAIN_WINDOW.start_document;
    const bool has_start = std::any_of(
        assets.begin(), assets.end(), [&](const AssetEntry& entry) { return entry.path == start; });
    if (!has_start) return std::unexpected("The embedded UI has no start document " + start);
    return Config{
        .identity = PRODUCT,
        .window = MAIN_WINDOW,
        .origin = UI_ORIGIN,
        .content_security_policy = CONTENT_SECURITY_POLICY,
        .assets = assets,
    };
}

}  // namespace vorn
