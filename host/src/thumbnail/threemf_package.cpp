/*
 * Finds the model parts, the root part and the pictures of a 3MF package. package_layout() lists
 * the model parts first, because the root named by the package's relationships is then looked up
 * in that list by lookup_part(). package_pictures() opens its own archive on the bytes, takes the
 * layout's thumbnail plus some usual names and reads what it finds. Parts are handed around as
 * entry indices of the archive.
 */
#include "threemf_package.h"

#include "xml_stream.h"

namespace vorn::thumb {
namespace {

// Both limits are in bytes, 1 MiB and 32 MiB, and are passed to the archive with each read.
constexpr std::size_t MAX_RELATIONSHIPS_BYTES = 1 << 20;
constexpr std::size_t MAX_PICTURE_BYTES = 32 << 20;

bool is_model_part(const std::string& name) {
    std::string lower = ascii_lower(name);
    // Letter case does not matter: "3D/Part.MODEL" counts, while anything under a "_rels/" folder
    // does not.
    return lower.ends_with(".model") && lower.find("_rels/") == std::string::npos;
}

std::string_view without_leading_slash(std::string_view reference) {
    return reference.starts_with('/') ? reference.substr(1) : reference;
}

}  // namespace

std::optional<std::size_t> lookup_part(const ZipArchive& archive,
                                       const std::vector<std::size_t>& model_parts,
                                       std::string_view reference) {
    std::string wanted = ascii_lower(without_leading_slash(reference));
    for (std::size_t index : model_parts) {
        // The first match in archive order wins. The result is an index into the archive's
        // entries, not a position in `model_parts`.
        if (ascii_lower(archive.names()[index]) == wanted) return index;
    }
    return std::nullopt;
}

PackageLayout package_layout(ZipArchive& archive) {
    PackageLayout layout;
    for (std::size_t i = 0; i < archive.names().size(); ++i) {
        if (is_model_part(archive.names()[i])) layout.model_parts.push_back(i);
    }
    std::optional<std::string> root_target;  // the first model relationship counts, even empty
    std::string thumbnail_target;
    if (auto rels = archive.find("_rels/.rels")) {
        std::string text = archive.read(*rels, MAX_RELATIONSHIPS_BYTES);
        XmlStream xml(
            [&](std::string_view local, const char** attributes) {
                if (local != "Relationship") return;
                const char* type = attribute(attributes, "Type");
                const char* target = attribute(attributes, "Target");
                std::string_view t = type ? type : "";
                // The optional tells "no model relationship yet" from "one with an empty target",
                // so a later relationship cannot replace an empty first one.
                if (!root_target && t.find("3dmodel") != std::string_view::npos) {
                    root_target.emplace(std::string_view(target ? target : ""));
                }
                // Here an empty target does not count, and the first one with text is kept.
                if (thumbnail_target.empty() && t.ends_with("/metadata/thumbnail") && target) {
                    thumbnail_target = target;
                }
            },
            nullptr);
        xml.part_name = "_rels/.rels";
        xml.feed(text.data(), text.size(), true);
    }
    // An empty target, or one that names no model part, leaves the root unset and leads to the
    // usual name below.
    if (root_target && !root_target->empty()) {
        layout.root = lookup_part(archive, layout.model_parts, *root_target);
    }
    // Without a usable relationship the usual root part is taken, if the package has it.
    if (!layout.root) layout.root = lookup_part(archive, layout.model_parts, "3D/3dmodel.model");
    if (!thumbnail_target.empty()) {
        // Looked up among all entries, since a picture is not in the list of model parts.
        layout.thumbnail = archive.find(without_leading_slash(thumbnail_target));
    }
    return layout;
}

std::vector<std::string> package_pictures(Bytes package, const Limits& limits) {
    ZipArchive archive(package, limits);
    PackageLayout layout = package_layout(archive);
    std::vector<std::size_t> candidates;
    if (layout.thumbnail) candidates.push_back(*layout.thumbnail);
    for (std::string_view name : {"Metadata/thumbnail.png", "Metadata/plate_1.png"}) {
        if (auto index = archive.find(name)) {
            // The relationship often names one of the usual pictures; comparing indices keeps it
            // from being read twice.
            if (std::find(candidates.begin(), candidates.end(), *index) == candidates.end()) {
                candidates.push_back(*index);
            }
        }
    }
    std::vector<std::string> pictures;
    for (std::size_t index : candidates) {
        // Caught per picture, so one failure does not lose the others. Failures while opening the
        // archive or reading its layout still reach the caller.
        try {
            pictures.push_back(archive.read(index, MAX_PICTURE_BYTES));
        } catch (const ReadFailure&) {
            // A picture that cannot be read is passed over; the model itself is drawn instead.
        }
    }
    return pictures;
}

}  // namespace vorn::thumb
