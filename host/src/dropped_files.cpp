/*
 * Opens side-file access for a drop's first file and turns the drop into the JSON list, whose
 * first entry can carry the resulting route.
 */
#include "dropped_files.h"

#include "model_file.h"

namespace vorn {

std::optional<std::string> open_dropped_side_files(std::span<const DroppedFile> files,
                                                   SideFileAccess& side_files) {
    if (files.empty() || !is_supported_model_path(files.front().path)) return std::nullopt;
    const std::string& path = files.front().path;
    // A drop has no separate record path, so one text serves as both; route_of must then be asked
    // with that same text.
    side_files.open_for(path, path);
    return side_files.route_of(path);
}

nlohmann::json dropped_file_list(std::uint64_t drop_id, std::span<const DroppedFile> files,
                                 const std::optional<std::string>& side_route) {
    auto entries = nlohmann::json::array();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const DroppedFile& file = files[i];
        entries.push_back({{"index", i},
                           {"name", file.name},
                           {"size", file.size},
                           {"lastModified", file.modified_ms}});
    }
    // An empty drop has no front entry to carry a route, and "files" stays an empty array.
    if (side_route && !entries.empty()) entries.front()["sideRoute"] = *side_route;
    return {{"drop", drop_id}, {"files", std::move(entries)}};
}

}  // namespace vorn
