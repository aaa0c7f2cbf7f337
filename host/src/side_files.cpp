/*
 * Keeps the folder of one model open at a time and serves files from it under a route with a
 * random token. open_for replaces folder, token and record path together; route_of then gives out
 * the route, and open checks a request's token, cleans its reference and asks the folder for the
 * file. Until open_for has succeeded, route_of gives nothing and open refuses.
 */
#include "side_files.h"

#include <random>

#include "percent_decode.h"
#include "platform/posix/side_folder.h"
#include "side_file_path.h"
#include "texts.h"

namespace vorn {
namespace {

SideFileDenial refusal(std::string_view reason) {
    return {.refused = true, .reason = std::string(reason)};
}

SideFileDenial refusal_of(SideFileRefusal why) {
    switch (why) {
        case SideFileRefusal::absolute:
            return refusal(texts::SIDE_FILE_ABSOLUTE);
        case SideFileRefusal::scheme:
            return refusal(texts::SIDE_FILE_SCHEME);
        case SideFileRefusal::leaves_folder:
            return refusal(texts::SIDE_FILE_OUTSIDE);
        case SideFileRefusal::empty:
        case SideFileRefusal::invalid:
            break;
    }
    return refusal(texts::SIDE_FILE_INVALID);
}

// Only missing and unreadable leave refused false; a refused link gets the same text as a
// reference that climbs out with "..".
SideFileDenial denial_of(SideOpenFailure why) {
    switch (why) {
        case SideOpenFailure::missing:
            return {.refused = false, .reason = std::string(texts::SIDE_FILE_MISSING)};
        case SideOpenFailure::refused_link:
            return refusal(texts::SIDE_FILE_OUTSIDE);
        case SideOpenFailure::not_a_file:
            return refusal(texts::SIDE_FILE_NOT_A_FILE);
        case SideOpenFailure::unreadable:
            break;
    }
    return {.refused = false, .reason = std::string(texts::SIDE_FILE_UNREADABLE)};
}

}  // namespace

SideFiles::SideFiles(std::function<std::string()> random_token)
    : random_token_(std::move(random_token)) {}

std::string SideFiles::random_route_token() {
    std::random_device source;  // the system's entropy (getrandom on Linux)
    constexpr std::string_view DIGITS = "0123456789abcdef";
    std::string token;
    for (int word = 0; word < 4; ++word) {
        const std::uint32_t bits = source();
        // The highest four bits go first and leading zeros stay, so 0x0a2b3c4d adds "0a2b3c4d".
        for (int shift = 28; shift >= 0; shift -= 4) token += DIGITS[(bits >> shift) & 0xf];
    }
    return token;
}

// Defined here because the unique_ptr needs the complete SideFolder to delete it, and the header
// only declares that type.
SideFiles::~SideFiles() = default;

void SideFiles::open_for(std::string_view path, std::string_view record_path) {
    // The model before loses its route first, whether or not the new folder can be opened.
    folder_.reset();
    token_.clear();
    record_path_.clear();
    auto folder = SideFolder::of_model(path);
    if (!folder) return;
    folder_ = std::make_unique<SideFolder>(std::move(*folder));
    token_ = random_token_();
    record_path_ = record_path;
}

std::optional<std::string> SideFiles::route_of(std::string_view record_path) const {
    if (!folder_ || record_path != record_path_) return std::nullopt;
    return std::string(SIDE_FILE_ROUTE) + token_ + "/";
}

std::expected<SideFile, SideFileDenial> SideFiles::open(std::string_view rest) const {
    const std::size_t slash = rest.find('/');
    // The folder test also covers the empty token_ left by a failed open_for, which a rest of
    // "/a.bin" would otherwise match.
    if (!folder_ || slash == std::string_view::npos || rest.substr(0, slash) != token_)
        return std::unexpected(refusal(texts::SIDE_FILE_NO_ROUTE));
    // Decoding comes before the path check, so encoded separators and dots are judged too:
    // "tex%2F..%2Fa.png" becomes "tex/../a.png" and then "a.png".
    const auto relative = side_file_path(percent_decode(rest.substr(slash + 1)));
    if (!relative) return std::unexpected(refusal_of(relative.error()));
    auto file = folder_->open(*relative);
    if (!file) return std::unexpected(denial_of(file.error()));
    return std::move(*file);
}

}  // namespace vorn
