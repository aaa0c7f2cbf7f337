// The program's start-up as far as the single-instance guard: the first instance records what
// each later launch hands it, the later ones end. The identifier and the record file come from
// the environment (VORN_GUARD_ID, VORN_GUARD_RECORD), so that tests do not meet each other or a
// running viewer.
//
// Record lines, JSON: {"role":"first"} once the first instance listens; for each later launch
// {"args":[...],"cwd":"...","main_thread":true,"events":[["open-file","\"path\""]],"note":""}.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "../../src/platform/win32/single_instance.h"
#include "../../src/platform/win32/wide_text.h"
#include "../../src/platform/win32/win32_shell.h"
#include "../../src/read_file.h"
#include "../../src/second_instance.h"

namespace {

std::string environment(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr ? vorn::win32::to_utf8(value) : std::string();
}

void record(const std::string& file, const nlohmann::json& line) {
    std::ofstream out(vorn::native_path(file), std::ios::app | std::ios::binary);
    out << line.dump() << '\n';
}

}  // namespace

int main() {
    const std::string identifier = environment(L"VORN_GUARD_ID");
    const std::string record_file = environment(L"VORN_GUARD_RECORD");
    if (identifier.empty() || record_file.empty()) return 2;
    const DWORD main_thread = GetCurrentThreadId();

    vorn::win32::Win32Shell shell;
    vorn::PagePaths paths;
    nlohmann::json events = nlohmann::json::array();
    shell.set_page_events([&events](std::string_view name, std::string_view payload) {
        events.push_back({name, payload});
    });

    vorn::win32::SingleInstance guard(
        identifier, vorn::win32::current_launch(), [&](vorn::win32::ForwardedLaunch launch) {
            events = nlohmann::json::array();
            const auto note =
                vorn::on_second_instance(launch.args, launch.working_directory, shell, paths);
            record(record_file, {{"args", launch.args},
                                 {"cwd", launch.working_directory},
                                 {"main_thread", GetCurrentThreadId() == main_thread},
                                 {"events", events},
                                 {"note", note.value_or("")}});
        });
    switch (guard.role()) {
        case vorn::win32::SingleInstance::Role::forwarded:
            return 0;
        case vorn::win32::SingleInstance::Role::alone:
            record(record_file, {{"role", "alone"}, {"problem", guard.problem()}});
            return 4;
        case vorn::win32::SingleInstance::Role::first:
            break;
    }
    record(record_file, {{"role", "first"}});
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
