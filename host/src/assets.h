// The UI's built files, carried in the executable Brotli-compressed and served by request path.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

struct AssetEntry {
    std::string_view path;  // request path, e.g. "/index.html"
    std::span<const unsigned char> brotli;
};

struct AssetResponse {
    std::string served_path;  // the table entry that answered
    std::string content_type;
    std::string body;
    std::optional<std::string> content_security_policy;  // set on HTML answers only
};

// The table the build generated from dist/.
std::span<const AssetEntry> embedded_assets();

// Looks a request path up with the fallbacks to the entry document; an error only when the
// table itself is broken (no entry document, or an entry that does not decompress).
std::expected<AssetResponse, std::string> lookup_asset(std::span<const AssetEntry> table,
                                                       std::string_view request_path);

}  // namespace vorn
