// The files of a drop on the window as the page reads them: their list, and the files beside a
// dropped model.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "side_file_access.h"

namespace vorn {

struct DroppedFile {
    std::string name;  // for display, UTF-8
    std::string path;  // local file name, as the system spells it
    std::int64_t size = 0;
    std::int64_t modified_ms = 0;
};

// A drop's first file is the one the page shows. When it is a model, it is handed out as a model
// opened from its path is: the files beside it may be read from now on, under the route given
// back, and those of the model before no longer. Nothing when it is no model or its folder cannot
// be opened.
std::optional<std::string> open_dropped_side_files(std::span<const DroppedFile> files,
                                                   SideFileAccess& side_files);

// The list the page fetches: the drop's id and each file's index, name, size and time; the first
// file's entry carries `side_route` as "sideRoute" when there is one.
nlohmann::json dropped_file_list(std::uint64_t drop_id, std::span<const DroppedFile> files,
                                 const std::optional<std::string>& side_route);

}  // namespace vorn
