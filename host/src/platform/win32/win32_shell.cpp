#include "win32_shell.h"

#include <shobjidl.h>

#include <string>

#include "shell_execute.h"
#include "wide_text.h"

namespace vorn::win32 {
namespace {

template <typename T>
struct Released {
    T* pointer = nullptr;
    ~Released() {
        if (pointer != nullptr) pointer->Release();
    }
};

struct CoText {
    wchar_t* text = nullptr;
    ~CoText() { CoTaskMemFree(text); }
};

// "*.stl;*.obj;…" for the dialog's one filter.
std::wstring filter_pattern(const DialogFilter& filter) {
    std::wstring pattern;
    for (const std::string_view extension : filter.extensions) {
        if (!pattern.empty()) pattern += L';';
        pattern += L"*." + to_utf16(extension);
    }
    return pattern;
}

// Shows `dialog` (open or save) with its title and the one filter, owned by `owner` (modal to it)
// when there is one, and reports the user's choice through `done`. A dialog that cannot be shown
// ends like a cancelled one: the page then goes on.
void run_dialog(IFileDialog* dialog, HWND owner, const std::string& title,
                const DialogFilter& filter, const std::function<void(DialogResult)>& done) {
    dialog->SetTitle(to_utf16(title).c_str());
    const std::wstring name = to_utf16(filter.name);
    const std::wstring pattern = filter_pattern(filter);
    const COMDLG_FILTERSPEC spec{name.c_str(), pattern.c_str()};
    dialog->SetFileTypes(1, &spec);
    if (FAILED(dialog->Show(owner))) {
        done(DialogCancelled{});
        return;
    }
    Released<IShellItem> item;
    if (FAILED(dialog->GetResult(&item.pointer))) {
        done(DialogCancelled{});
        return;
    }
    CoText text;
    if (SUCCEEDED(item.pointer->GetDisplayName(SIGDN_FILESYSPATH, &text.text))) {
        done(DialogPickedPath{to_utf8(text.text)});
        return;
    }
    // Not a file-system path (a library item, a network place): only its link form is known.
    CoText url;
    item.pointer->GetDisplayName(SIGDN_URL, &url.text);
    done(DialogPickedUri{url.text != nullptr ? to_utf8(url.text) : std::string()});
}

}  // namespace

void Win32Shell::show_open_dialog(const OpenDialogSettings& settings,
                                  std::function<void(DialogResult)> done) {
    Released<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.pointer)))) {
        done(DialogCancelled{});
        return;
    }
    run_dialog(dialog.pointer, window_, settings.title, settings.filter, done);
}

void Win32Shell::show_save_dialog(const SaveDialogSettings& settings,
                                  std::function<void(DialogResult)> done) {
    Released<IFileSaveDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.pointer)))) {
        done(DialogCancelled{});
        return;
    }
    dialog.pointer->SetFileName(to_utf16(settings.suggested_name).c_str());
    // A name typed without an extension gets the filter's.
    if (!settings.filter.extensions.empty())
        dialog.pointer->SetDefaultExtension(to_utf16(settings.filter.extensions.front()).c_str());
    run_dialog(dialog.pointer, window_, settings.title, settings.filter, done);
}

bool Win32Shell::open_with_default_handler(std::string_view target) {
    return shell_execute_open(target);
}

bool Win32Shell::raise_main_window() {
    if (window_ == nullptr) return false;
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    // Windows grants the foreground only in some situations; a refusal is ignored.
    SetForegroundWindow(window_);
    return true;
}

void Win32Shell::emit_event(std::string_view name, std::string_view payload_json) {
    if (events_) events_(name, payload_json);
}

}  // namespace vorn::win32
