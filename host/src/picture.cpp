/*
 * Checks a suggested picture name and the picture's bytes by their form; png_bytes decodes first
 * and then applies is_png, which looks at the first 16 bytes and not at the image behind them.
 */
#include "picture.h"

#include <array>
#include <cstring>

#include "base64.h"
#include "utf8.h"

namespace vorn {
namespace {

constexpr std::array<unsigned char, 8> PNG_SIGNATURE = {0x89, 'P',  'N',  'G',
                                                        '\r', '\n', 0x1A, '\n'};
// The first chunk of every PNG: its length (13) and type.
constexpr std::array<unsigned char, 8> IHDR_START = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};

}  // namespace

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the NUL in the searched set; a view built from the bare literal
    // would end before it.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    return is_valid_utf8(name);
}

bool is_png(std::span<const std::byte> bytes) {
    // The two comparisons read 8 + 8 bytes, so shorter input has to be turned away first.
    if (bytes.size() < PNG_SIGNATURE.size() + IHDR_START.size()) return false;
    return std::memcmp(bytes.data(), PNG_SIGNATURE.data(), PNG_SIGNATURE.size()) == 0 &&
           std::memcmp(bytes.data() + PNG_SIGNATURE.size(), IHDR_START.data(), IHDR_START.size()) ==
               0;
}

std::optional<std::vector<std::byte>> png_bytes(std::string_view data) {
    auto bytes = base64_decode(data);
    if (!bytes || !is_png(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace vorn
