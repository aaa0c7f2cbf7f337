// The single-instance guard: one running instance per application identifier and user. A later
// launch hands its arguments and working directory to the running instance and ends.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::win32 {

// A later launch as the running instance receives it.
struct ForwardedLaunch {
    std::vector<std::string> args;  // the full argument list, the program's path first
    std::string working_directory;
};

// The bytes that travel from the later launch to the running one, and back into a launch;
// nothing for bytes that are not such a message.
std::string encode_launch(const ForwardedLaunch& launch);
std::optional<ForwardedLaunch> decode_launch(std::string_view bytes);

using LaunchHandler = std::function<void(ForwardedLaunch launch)>;

class SingleInstance {
  public:
    enum class Role {
        first,      // this process runs the program; later launches reach `handler`
        forwarded,  // another instance runs and has received this launch: end with exit code 0
        alone,      // the guard could not be set up (see `problem`): run without it
    };

    // Claims `identifier` for the current user, or hands `launch` to the instance that holds it.
    // The handler runs on this thread, from its message loop.
    SingleInstance(std::string_view identifier, const ForwardedLaunch& launch,
                   LaunchHandler handler);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    Role role() const { return role_; }
    const std::string& problem() const { return problem_; }

  private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);
    bool listen(const std::wstring& name);

    Role role_ = Role::alone;
    std::string problem_;
    HANDLE mutex_ = nullptr;
    HWND window_ = nullptr;
    std::wstring class_name_;
    LaunchHandler handler_;
};

// This process's launch: its arguments (from the wide command line) and working directory.
ForwardedLaunch current_launch();

}  // namespace vorn::win32
