// OpenCASCADE's reader for CAD files (occt-import-js, LGPL-2.1) is a script and its WebAssembly
// installed beside the program, never embedded in it, so that it stays replaceable; the page's
// scheme serves them from there under the route below.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

inline constexpr std::string_view CAD_LIBRARY_ROUTE = "/occt/";

struct CadLibraryFile {
    std::string_view name;
    std::string_view content_type;
};

// The only files the route serves.
inline constexpr std::array<CadLibraryFile, 2> CAD_LIBRARY_FILES{{
    {.name = "occt-import-js.js", .content_type = "text/javascript"},
    {.name = "occt-import-js.wasm", .content_type = "application/wasm"},
}};

// The file of the library that a request path under the route names; nothing for any other path.
std::optional<CadLibraryFile> cad_library_file(std::string_view request_path);

// The folders that may hold the library, in the order they are tried, for the program in
// `executable_folder`: "occt" beside the executable (the build tree, and the Windows program's
// folder), then share/vorn-3d-viewer/occt of the prefix it is installed under.
std::vector<std::string> cad_library_folders(std::string_view executable_folder);

}  // namespace vorn
