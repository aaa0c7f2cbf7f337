/*
 * Answers a request path with the decompressed bytes of one table entry, a content type and, for
 * HTML, a security policy. lookup_asset turns the path into a short list of candidate names, takes
 * the first that find_entry knows and hands that entry to decompress. The content type is judged
 * from the matched entry and its decompressed body, so decompression has to come first. Nothing is
 * cached: each lookup decompresses its entry again.
 */
#include "assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "config.h"
#include "percent_decode.h"

namespace vorn {
namespace {

// Compares whole paths in table order, so the first of two equal paths wins. The pointer leads
// into the caller's table and lives no longer than that memory.
const AssetEntry* find_entry(std::span<const AssetEntry> table, std::string_view path) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const AssetEntry& entry) { return entry.path == path; });
    return found == table.end() ? nullptr : &*found;
}

// Table paths start with "/"; request paths may come with or without it.
std::string with_leading_slash(std::string_view path) {
    std::string out;
    if (!path.starts_with('/')) out.push_back('/');
    out.append(path);
    return out;
}

std::expected<std::string, std::string> decompress(const AssetEntry& entry) {
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::unexpected("Out of memory decompressing " + std::string(entry.path));
    std::string out;
    std::array<std::uint8_t, 64 * 1024> chunk;
    std::size_t available_in = entry.brotli.size();
    const std::uint8_t* next_in = entry.brotli.data();
    for (;;) {
        // Each round offers the whole chunk again, while available_in and next_in carry on from
        // the round before. The output is appended before the result is looked at, because the
        // last round can deliver bytes too.
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0) break;  // bytes after the end of the stream
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        break;  // an error, or the stream ends early
    }
    return std::unexpected("The embedded file " + std::string(entry.path) +
                           " is not valid Brotli data");
}

bool ends_with(std::string_view text, std::string_view end) { return text.ends_with(end); }

std::string content_type_of(std::string_view path, std::string_view body) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (ends_with(name, ".html")) return "text/html";
    if (ends_with(name, ".js")) return "text/javascript";
    if (ends_with(name, ".css")) return "text/css";
    if (ends_with(name, ".ico")) return "image/vnd.microsoft.icon";
    if (ends_with(name, ".wasm")) return "application/wasm";
    constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";
    // A PNG is known by its leading bytes, so it needs no particular name.
    if (body.starts_with(PNG_SIGNATURE)) return "image/png";
    return "application/octet-stream";
}

}  // namespace

std::expected<AssetResponse, std::string> lookup_asset(std::span<const AssetEntry> table,
                                                       std::string_view request_path) {
    std::string_view trimmed = request_path;
    if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    std::string path = percent_decode(trimmed);
    if (path.empty()) path = "index.html";

    // The request "/docs/" is "/docs" by now and is tried as /docs, /docs.html, /docs/index.html
    // and at last /index.html.
    const std::array<std::string, 4> candidates{
        with_leading_slash(path),
        with_leading_slash(path + ".html"),
        with_leading_slash(path + "/index.html"),
        "/index.html",
    };
    const AssetEntry* entry = nullptr;
    for (const std::string& candidate : candidates) {
        entry = find_entry(table, candidate);
        if (entry != nullptr) break;
    }
    if (entry == nullptr) return std::unexpected(std::string("The asset table has no /index.html"));

    auto body = decompress(*entry);
    if (!body) return std::unexpected(std::move(body.error()));
    AssetResponse response;
    response.served_path = std::string(entry->path);
    // Judged by the entry's path and not the requested one: a request for /docs that fell back to
    // /index.html is text/html and gets the policy below.
    response.content_type = content_type_of(entry->path, *body);
    response.body = std::move(*body);
    if (response.content_type == "text/html")
        response.content_security_policy = std::string(CONTENT_SECURITY_POLICY);
    return response;
}

}  // namespace vorn
