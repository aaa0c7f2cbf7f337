/*
 * Maps request paths to the CAD library's files and works out the folders to look for them in. It
 * only handles names and paths and never touches the disk.
 */
#include "cad_library.h"

#include "platform/system.h"

namespace vorn {

std::optional<CadLibraryFile> cad_library_file(std::string_view request_path) {
    if (!request_path.starts_with(CAD_LIBRARY_ROUTE)) return std::nullopt;
    const std::string_view name = request_path.substr(CAD_LIBRARY_ROUTE.size());
    // Only an exact match counts, so a name with further path parts finds nothing.
    for (const CadLibraryFile& file : CAD_LIBRARY_FILES)
        if (file.name == name) return file;
    return std::nullopt;
}

std::vector<std::string> cad_library_folders(std::string_view executable_folder) {
    std::string_view folder = executable_folder;
    const std::size_t root = path_root_length(folder);
    while (folder.size() > root + 1 && is_path_separator(folder.back())) folder.remove_suffix(1);
    std::vector<std::string> folders{std::string(folder) + "/occt"};
    // With a root length of 1, "/usr/bin" is cut to "/usr/", which gives
    // /usr/share/vorn-3d-viewer/occt.
    std::size_t cut = folder.size();
    while (cut > root && !is_path_separator(folder[cut - 1])) --cut;
    // The prefix holds the folder of the executable (bin), unless that is the root itself.
    if (cut > root && cut < folder.size())
        folders.push_back(std::string(folder.substr(0, cut)) + "share/vorn-3d-viewer/occt");
    return folders;
}

}  // namespace vorn
