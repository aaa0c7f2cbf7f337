// The CAD library's files (cad_library.h), served from the folder beside the program that holds
// them.
#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <string_view>

namespace vorn::gtk {

// The first folder of cad_library_folders() for this executable that holds the library's files;
// nothing when none does (the page then says the CAD reader could not be loaded).
std::optional<std::string> find_cad_library_folder();

// Answers a request under CAD_LIBRARY_ROUTE with the file it names from `folder`.
void answer_cad_library_request(const std::optional<std::string>& folder,
                                WebKitURISchemeRequest* request, std::string_view path);

}  // namespace vorn::gtk
