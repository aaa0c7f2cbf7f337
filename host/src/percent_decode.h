// Percent-decoding of request paths.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Decodes every "%XY" with two hex digits; a "%" without two hex digits after it stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace vorn
