// Which file a model's reference to a side file (a glTF buffer or image, an OBJ material library
// or texture) may name: a relative path that stays inside the model's folder.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vorn {

enum class SideFileRefusal {
    empty,          // names no file, or only the folder itself
    absolute,       // begins at a root ("/etc/passwd", "\\server\share")
    scheme,         // names a scheme or a drive ("http://...", "file:...", "C:\...")
    leaves_folder,  // a ".." climbs above the model's folder
    invalid,        // holds a NUL
};

// The reference's path inside the model's folder, its steps joined by "/" with "." and "x/.."
// taken out, or why it may not be read. `reference` is already percent-decoded; "\" counts as a
// separator, as exporters on Windows write it.
std::expected<std::string, SideFileRefusal> side_file_path(std::string_view reference);

}  // namespace vorn
