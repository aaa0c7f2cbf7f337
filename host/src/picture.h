// The checks of a picture the page asks to save: the file name it suggests and the bytes it hands
// over. The page only ever supplies a PNG and a name; the folder is the user's choice.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vorn {

// A name that the save dialog can suggest as it is: valid UTF-8, not empty, not "." or "..", and
// without a folder separator or NUL.
bool is_plain_file_name(std::string_view name);

// Whether `bytes` begin as a PNG file does: the signature, then the IHDR chunk.
bool is_png(std::span<const std::byte> bytes);

// The bytes of the base64 text `data` when they are a PNG, otherwise nothing.
std::optional<std::vector<std::byte>> png_bytes(std::string_view data);

}  // namespace vorn
