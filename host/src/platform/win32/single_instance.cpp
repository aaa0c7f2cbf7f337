#include "single_instance.h"

#include <sddl.h>
#include <shellapi.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "../../read_file.h"
#include "wide_text.h"

namespace vorn::win32 {
namespace {

// Marks a WM_COPYDATA message as a forwarded launch of this program ("VORN").
constexpr ULONG_PTR LAUNCH_MESSAGE = 0x564F524E;

// How long a later launch waits for a running instance that has claimed the identifier but has
// not opened its message window yet (it is still starting).
constexpr auto LISTENER_WAIT = std::chrono::seconds(10);

// The user's security identifier as text, so that each user of a machine has an instance.
std::wstring user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"unknown-user";
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<std::byte[]>(size);
    std::wstring result = L"unknown-user";
    wchar_t* text = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.get(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
        result = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return result;
}

std::string last_error_text() { return os_error_text(static_cast<int>(GetLastError())); }

}  // namespace

std::string encode_launch(const ForwardedLaunch& launch) {
    // The working directory, then each argument, each ended by a NUL (none can hold one).
    std::string bytes = launch.working_directory;
    bytes += '\0';
    for (const std::string& arg : launch.args) {
        bytes += arg;
        bytes += '\0';
    }
    return bytes;
}

std::optional<ForwardedLaunch> decode_launch(std::string_view bytes) {
    if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
    ForwardedLaunch launch;
    std::size_t start = bytes.find('\0');
    launch.working_directory = bytes.substr(0, start);
    for (++start; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        launch.args.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return launch;
}

ForwardedLaunch current_launch() {
    ForwardedLaunch launch;
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; args != nullptr && i < count; ++i) launch.args.push_back(to_utf8(args[i]));
    LocalFree(args);
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring directory(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, directory.data());
    directory.resize(written < length ? written : 0);
    launch.working_directory = to_utf8(directory);
    return launch;
}

SingleInstance::SingleInstance(std::string_view identifier, const ForwardedLaunch& launch,
                               LaunchHandler handler)
    : handler_(std::move(handler)) {
    // Local\ keeps the name to this logon session; the user's id keeps it to this user.
    const std::wstring name = to_utf16(identifier) + L".single-instance." + user_sid();
    class_name_ = name;
    const std::wstring mutex_name = L"Local\\" + name;
    const std::string message = encode_launch(launch);
    const auto give_up = std::chrono::steady_clock::now() + LISTENER_WAIT;
    for (;;) {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
        if (mutex == nullptr) {
            problem_ = "the single-instance guard cannot be created: " + last_error_text();
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            mutex_ = mutex;
            role_ = listen(name) ? Role::first : Role::alone;
            return;
        }
        CloseHandle(mutex);
        // Another instance holds the name; its window takes the launch once it is open.
        if (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, name.c_str(), nullptr)) {
            COPYDATASTRUCT data{LAUNCH_MESSAGE, static_cast<DWORD>(message.size()),
                                const_cast<char*>(message.data())};
            // The running instance may then bring its window to the front.
            AllowSetForegroundWindow(ASFW_ANY);
            // Waits while the running instance is busy (a dialog, a long read): the launch is
            // handled once its thread is free again.
            if (SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) != 0) {
                role_ = Role::forwarded;
                return;
            }
        }
        if (std::chrono::steady_clock::now() > give_up) {
            problem_ = "the running instance does not take the launch";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool SingleInstance::listen(const std::wstring& name) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &SingleInstance::window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = name.c_str();
    if (RegisterClassExW(&window_class) == 0) {
        problem_ = "the single-instance window class cannot be registered: " + last_error_text();
        return false;
    }
    window_ = CreateWindowExW(0, name.c_str(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              window_class.hInstance, nullptr);
    if (window_ == nullptr) {
        problem_ = "the single-instance window cannot be created: " + last_error_text();
        return false;
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

LRESULT CALLBACK SingleInstance::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) {
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wparam, lparam);
    auto* self = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (self == nullptr || data == nullptr || data->dwData != LAUNCH_MESSAGE) return FALSE;
    auto launch = decode_launch(
        {static_cast<const char*>(data->lpData), static_cast<std::size_t>(data->cbData)});
    if (!launch) return FALSE;
    // Nothing may escape into the system's message dispatch.
    try {
        if (self->handler_) self->handler_(std::move(*launch));
    } catch (...) {
    }
    return TRUE;
}

SingleInstance::~SingleInstance() {
    if (window_ != nullptr) DestroyWindow(window_);
    if (!class_name_.empty()) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

}  // namespace vorn::win32
