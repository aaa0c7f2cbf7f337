#include "shell_execute.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "wide_text.h"

namespace vorn::win32 {

bool shell_execute_open(std::string_view target) {
    if (target.find('\0') != std::string_view::npos) return false;
    const std::wstring wide = to_utf16(target);
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOW);
    // Values above 32 mean success; the others are the old error codes of ShellExecute.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace vorn::win32
