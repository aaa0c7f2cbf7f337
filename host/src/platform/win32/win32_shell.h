// The Windows implementation of what the portable host asks of the desktop shell, apart from the
// web view: the window `main` and the page are handed in once they exist.
#pragma once

#include <windows.h>

#include <functional>

#include "../../shell.h"

namespace vorn::win32 {

// Delivers an event with its JSON payload to the page's listeners.
using PageEvents = std::function<void(std::string_view name, std::string_view payload_json)>;

class Win32Shell final : public Shell {
  public:
    // Until these are set, raising and emitting do nothing.
    void set_main_window(HWND window) { window_ = window; }
    void set_page_events(PageEvents events) { events_ = std::move(events); }

    // The system's open-file dialog, modal on the calling thread (which must have COM
    // initialised as a single-threaded apartment).
    void show_open_dialog(const OpenDialogSettings& settings,
                          std::function<void(DialogResult)> done) override;
    // The system's save-file dialog, modal on the calling thread like the open dialog; it asks
    // before replacing a file.
    void show_save_dialog(const SaveDialogSettings& settings,
                          std::function<void(DialogResult)> done) override;
    bool open_with_default_handler(std::string_view target) override;
    bool raise_main_window() override;
    void emit_event(std::string_view name, std::string_view payload_json) override;

  private:
    HWND window_ = nullptr;
    PageEvents events_;
};

}  // namespace vorn::win32
