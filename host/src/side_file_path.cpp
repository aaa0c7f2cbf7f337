#include "side_file_path.h"

#include <vector>

namespace vorn {

std::expected<std::string, SideFileRefusal> side_file_path(std::string_view reference) {
    if (reference.find('\0') != std::string_view::npos)
        return std::unexpected(SideFileRefusal::invalid);
    std::string text(reference);
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.starts_with('/')) return std::unexpected(SideFileRefusal::absolute);
    // A colon before the first separator makes the reference a URI with a scheme, or a path on
    // a Windows drive; neither is relative to the model.
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos && colon < text.find('/'))
        return std::unexpected(SideFileRefusal::scheme);

    std::vector<std::string_view> steps;
    const std::string_view path(text);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view step = path.substr(start, end - start);
        if (step == "..") {
            if (steps.empty()) return std::unexpected(SideFileRefusal::leaves_folder);
            steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    if (steps.empty()) return std::unexpected(SideFileRefusal::empty);
    std::string joined;
    for (const std::string_view step : steps) {
        if (!joined.empty()) joined += '/';
        joined += step;
    }
    return joined;
}

}  // namespace vorn
