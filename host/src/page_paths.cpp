/*
 * Remembers the original bytes only of paths whose page text differs from them, so a lookup that
 * finds nothing can return the text itself.
 */
#include "page_paths.h"

#include "utf8.h"

namespace vorn {

std::string PagePaths::hand_out(std::string_view path) {
    std::string text = to_valid_utf8(path);
    const std::lock_guard lock(mutex_);
    if (text == path) {
        // An entry left here would turn this valid path's text back into an older path's bytes.
        if (const auto kept = kept_.find(text); kept != kept_.end()) kept_.erase(kept);
    } else {
        kept_.insert_or_assign(text, std::string(path));
    }
    return text;
}

std::string PagePaths::path_of(std::string_view text) const {
    const std::lock_guard lock(mutex_);
    const auto kept = kept_.find(text);
    return kept != kept_.end() ? kept->second : std::string(text);
}

}  // namespace vorn
