// The page's origin, a custom scheme of the web view (vorn://localhost), answered from the
// embedded UI files, the dropped files' route, the open model's side files and the
// one-time route of the model file last offered, and the CAD library installed beside the program.
#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "../../assets.h"
#include "../../config.h"
#include "../../model_route.h"
#include "../../own_origin.h"
#include "../../side_files.h"
#include "drop_relay.h"

namespace vorn::gtk {

struct PageRoutes {
    SchemeOrigin origin;
    std::span<const AssetEntry> assets;
    DropRelay& drops;
    const SideFiles& side_files;
    ModelRoute& model_route;
    std::optional<std::string> cad_library_folder;
};

// Registers the scheme on `context` as secure and CORS-enabled, before any page loads. `routes`
// must outlive the context.
void register_page_scheme(WebKitWebContext* context, PageRoutes& routes);

}  // namespace vorn::gtk
