// Windows speaks UTF-16; the core speaks UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vorn::win32 {

// Invalid UTF-8 becomes U+FFFD; an embedded NUL is kept (callers that pass the text on as a C
// string refuse it first).
std::wstring to_utf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

}  // namespace vorn::win32
