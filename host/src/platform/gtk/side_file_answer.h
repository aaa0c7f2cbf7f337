// Answers the page's requests for the side files of the open model (see side_files.h).
#pragma once

#include <webkit/webkit.h>

#include <string_view>

#include "../../side_files.h"

namespace vorn::gtk {

// `path` begins with SIDE_FILE_ROUTE. The file's bytes, or 403 for a reference that may not be
// read and 404 for a file that is not there, with the reason as the body.
void answer_side_file_request(const SideFiles& side_files, WebKitURISchemeRequest* request,
                              std::string_view path);

}  // namespace vorn::gtk
