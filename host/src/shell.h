// What the portable host asks of the desktop shell. One implementation per platform lives under
// platform/; tests hand the dispatch and the second-instance handler a fake.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vorn {

struct DialogFilter {
    std::string name;                              // "3D Models"
    std::span<const std::string_view> extensions;  // lower case, without the dot
};

// The open dialog: its title and its one filter.
struct OpenDialogSettings {
    std::string title;
    DialogFilter filter;
};

// The save dialog: its title, one filter, and the name it suggests in the folder the system picks.
struct SaveDialogSettings {
    std::string title;
    DialogFilter filter;
    std::string suggested_name;
};

struct DialogCancelled {};
struct DialogPickedPath {
    std::string path;
};
struct DialogPickedUri {  // the dialog could only name the choice as a link, not a local path
    std::string uri;
};
using DialogResult = std::variant<DialogCancelled, DialogPickedPath, DialogPickedUri>;

class Shell {
  public:
    virtual ~Shell() = default;

    // Both dialogs belong to the window `main` when there is one: transient for it and modal to
    // it, so that they show in front of it and it waits for them.

    // Shows the native single-file open dialog without blocking the event loop; `done` runs
    // exactly once, on the main thread.
    virtual void show_open_dialog(const OpenDialogSettings& settings,
                                  std::function<void(DialogResult)> done) = 0;

    // Shows the native save-file dialog without blocking the event loop; `done` runs exactly
    // once, on the main thread, with the path the user chose (after confirming any replacement)
    // or DialogCancelled.
    virtual void show_save_dialog(const SaveDialogSettings& settings,
                                  std::function<void(DialogResult)> done) = 0;

    // One attempt to open a file path or a link with its default handler; true when accepted.
    virtual bool open_with_default_handler(std::string_view target) = 0;

    // The window `main`: restore it if minimized and bring it forward. False when there is no
    // such window.
    virtual bool raise_main_window() = 0;

    // Sends an event with a JSON payload (serialised text) to every listener.
    virtual void emit_event(std::string_view name, std::string_view payload_json) = 0;
};

}  // namespace vorn
