// The GTK implementation of what the portable host asks of the desktop shell.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "../../shell.h"

namespace vorn::gtk {

class GtkShell final : public Shell {
  public:
    // The main window and its web view, once created; until then raising and emitting do nothing.
    void set_main_window(GtkWindow* window, WebKitWebView* view);

    void show_open_dialog(const OpenDialogSettings& settings,
                          std::function<void(DialogResult)> done) override;
    void show_save_dialog(const SaveDialogSettings& settings,
                          std::function<void(DialogResult)> done) override;
    bool open_with_default_handler(std::string_view target) override;
    bool raise_main_window() override;
    void emit_event(std::string_view name, std::string_view payload_json) override;

  private:
    GtkWindow* window_ = nullptr;  // owned by the application
    WebKitWebView* view_ = nullptr;
};

}  // namespace vorn::gtk
