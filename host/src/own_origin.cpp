#include "own_origin.h"

namespace vorn {

std::string origin_text(const SchemeOrigin& origin) {
    return std::string(origin.scheme) + "://" + std::string(origin.host);
}

bool is_own_page_uri(const SchemeOrigin& origin, std::string_view uri) {
    const std::string own = origin_text(origin);
    if (!uri.starts_with(own)) return false;
    const std::string_view rest = uri.substr(own.size());
    // Anything but a path, query or fragment here would name another host or a port.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace vorn
