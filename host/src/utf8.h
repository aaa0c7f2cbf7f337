// UTF-8 checks for texts that come from outside as plain bytes (arguments, paths).
#pragma once

#include <string>
#include <string_view>

namespace vorn {

bool is_valid_utf8(std::string_view text);

// `text` with every maximal invalid subsequence replaced by U+FFFD, as the WHATWG and Unicode
// decoders do.
std::string to_valid_utf8(std::string_view text);

}  // namespace vorn
