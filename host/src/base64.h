// Standard padded base64 ("A-Za-z0-9+/", "=" padding): files go to the page in it, and pictures
// come back in it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

std::string base64_encode(std::span<const std::byte> bytes);

// The same in steps of a few megabytes; nothing once `stop` is requested.
std::optional<std::string> base64_encode(std::span<const std::byte> bytes, std::stop_token stop);

// The bytes of a padded base64 text, or nothing when the text is not one: a length that is not a
// multiple of four, a character outside the alphabet, padding anywhere but at the end, or padding
// whose bits are not zero.
std::optional<std::vector<std::byte>> base64_decode(std::string_view text);

}  // namespace vorn
