// The parts of a 3MF package that say where things are: its root model part, its model parts
// and the pictures it carries of itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zip_archive.h"

namespace vorn::thumb {

struct PackageLayout {
    std::vector<std::size_t> model_parts;  // entry indices, in archive order
    std::optional<std::size_t> root;       // the model part the build is read from
    std::optional<std::size_t> thumbnail;  // the package's thumbnail relationship's target
};

PackageLayout package_layout(ZipArchive& archive);

// A model part named by a reference such as a "p:path" value: one leading "/" dropped, the rest
// compared ignoring letter case, as the viewer looks parts up.
std::optional<std::size_t> lookup_part(const ZipArchive& archive,
                                       const std::vector<std::size_t>& model_parts,
                                       std::string_view reference);

// The package's own pictures, best first: the thumbnail relationship's target, then
// Metadata/thumbnail.png, then a slicer's first plate picture.
std::vector<std::string> package_pictures(Bytes package, const Limits& limits);

}  // namespace vorn::thumb
