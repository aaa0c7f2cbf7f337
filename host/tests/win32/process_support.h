// Helpers of the Windows tests that start programs: a started process, the folder of the test's
// own executable, and waiting for lines to appear in a record file.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../src/platform/win32/wide_text.h"

namespace vorn::test {

// The folder of the running test program, where the helper programs are built.
inline std::filesystem::path own_folder() {
    std::wstring name(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    name.resize(length);
    return std::filesystem::path(name).parent_path();
}

// A process started with a command line (arguments quoted as the C runtime parses them) in a
// working directory; ended at destruction if it is still running.
class Process {
  public:
    Process(const std::filesystem::path& program, const std::vector<std::wstring>& args,
            const std::filesystem::path& directory) {
        std::wstring line = L"\"" + program.wstring() + L"\"";
        for (const std::wstring& arg : args) line += L" \"" + arg + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            directory.c_str(), &startup, &info_))
            throw std::runtime_error("cannot start " + win32::to_utf8(program.wstring()));
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(info_.hProcess, 99);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }

    // The exit code, or nothing when the process is still running after `timeout`.
    std::optional<DWORD> wait(std::chrono::milliseconds timeout) const {
        if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) !=
            WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }
    // Asks the process's main thread to leave its message loop.
    void quit() const { PostThreadMessageW(info_.dwThreadId, WM_QUIT, 0, 0); }

  private:
    PROCESS_INFORMATION info_{};
};

inline std::vector<std::string> read_lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The file's lines once it has at least `count`, or what it has after `timeout`.
inline std::vector<std::string> wait_for_lines(
    const std::filesystem::path& file, std::size_t count,
    std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto lines = read_lines(file);
        if (lines.size() >= count || std::chrono::steady_clock::now() > end) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace vorn::test
