// The one test of whether a page belongs to the program's own origin: the page scheme serves only
// those, the web view shows only those, and the bridge takes requests only from them.
#pragma once

#include <string>
#include <string_view>

#include "config.h"

namespace vorn {

// The origin as a page sees it, e.g. "vorn://localhost".
std::string origin_text(const SchemeOrigin& origin);

// Whether `uri` lies in `origin`: its scheme and host, with no port, user or other host after
// them.
bool is_own_page_uri(const SchemeOrigin& origin, std::string_view uri);

}  // namespace vorn
