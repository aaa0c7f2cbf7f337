// The fixed configuration that the host hands to the desktop shell: who the program is, its one
// window, the origin it serves the UI under, the document's content security policy and the UI
// files it carries. All of it is settled at build time.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "assets.h"
#include "product_version.h"
#include "run_with_stack.h"

namespace vorn {

struct ProductIdentity {
    std::string_view name;
    std::string_view version;
    std::string_view identifier;  // reverse-domain application id, also the single-instance key
    std::string_view package_name;
    std::string_view description;
};

inline constexpr ProductIdentity PRODUCT{
    .name = "VORN 3D Viewer",
    .version = PRODUCT_VERSION,
    .identifier = "com.vorn.3dviewer",
    .package_name = "vorn-3d-viewer",
    .description = "A lightweight desktop 3D file viewer.",
};

// The one window. Settings the program does not name keep the shell's defaults.
struct WindowSettings {
    std::string_view label;
    std::string_view title;
    std::string_view start_document;  // request path of the embedded entry document
    int width;                        // initial inner size, logical pixels
    int height;
    int min_width;
    int min_height;
    bool created_at_startup;
    bool resizable;
    bool maximizable;
    bool minimizable;
    bool closable;
    bool maximized;
    bool fullscreen;
    bool always_on_top;
    bool centered;
    bool visible;
    bool focused;
    bool decorations;
    bool shadow;
    bool transparent;
    bool menu_bar;
    // Off: the page must receive drops itself, with the dropped files readable.
    bool native_file_drop;
    bool zoom_hotkeys;
    bool browser_extensions;
    bool incognito;
    bool javascript;
};

inline constexpr WindowSettings MAIN_WINDOW{
    .label = "main",
    .title = "VORN 3D Viewer",
    .start_document = "index.html",
    .width = 1200,
    .height = 800,
    .min_width = 900,
    .min_height = 620,
    .created_at_startup = true,
    .resizable = true,
    .maximizable = true,
    .minimizable = true,
    .closable = true,
    .maximized = false,
    .fullscreen = false,
    .always_on_top = false,
    .centered = false,
    .visible = true,
    .focused = true,
    .decorations = true,
    .shadow = true,
    .transparent = false,
    .menu_bar = false,
    .native_file_drop = false,
    .zoom_hotkeys = false,
    .browser_extensions = false,
    .incognito = false,
    .javascript = true,
};

// The origin the embedded UI is served under: a custom scheme of the web view.
struct SchemeOrigin {
    std::string_view scheme;
    std::string_view host;
    std::string_view document_url;
};

inline constexpr SchemeOrigin UI_ORIGIN{
    .scheme = "vorn",
    .host = "localhost",
    .document_url = "vorn://localhost/index.html",
};

// Six directives in this order; served with every HTML answer. The glTF decoders and the CAD reader
// compile WebAssembly (from our own files), which 'wasm-unsafe-eval' allows without allowing eval.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
    "connect-src 'self' ipc: http://ipc.localhost";

// The configuration thread's stack: the start-up builds the configuration on its own thread.
inline constexpr std::size_t CONFIG_THREAD_STACK_BYTES = 8 * 1024 * 1024;

struct Config {
    ProductIdentity identity;
    WindowSettings window;
    SchemeOrigin origin;
    std::string_view content_security_policy;
    std::span<const AssetEntry> assets;
};

// The whole configuration over `assets`; an error when the table cannot serve the start document.
std::expected<Config, std::string> materialise_config(std::span<const AssetEntry> assets);

// The same over the table the build embedded (defined beside that table, in vorn_assets).
std::expected<Config, std::string> materialise_config();

}  // namespace vorn
