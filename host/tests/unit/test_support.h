// Helpers shared by the unit tests: a scratch folder, a fake desktop shell, a decoder to check
// base64 with, and a way to run code without root's right to read anything.
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "read_file.h"
#include "shell.h"
#include "test_locations.h"

namespace vorn::test {

// The extensions of the format table, read from the table itself, in its order.
inline std::vector<std::string> table_extensions() {
    std::ifstream file(formats_file());
    const nlohmann::json table = nlohmann::json::parse(file);
    std::vector<std::string> extensions;
    for (const auto& format : table.at("formats"))
        extensions.push_back(format.at("extension").get<std::string>());
    return extensions;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir() {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("vorn-test-" + std::to_string(random()));
            // Fails when the name is taken, so no two tests share a folder.
            if (std::filesystem::create_directory(candidate)) path_ = candidate;
        }
        if (path_.empty()) throw std::runtime_error("no scratch folder could be made");
        std::filesystem::permissions(path_, std::filesystem::perms(0755));
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    // Names and the paths given back are the core's UTF-8 path texts.
    std::string operator/(std::string_view name) const {
        return path_text(path_ / native_path(name));
    }

    std::string write(std::string_view name, std::string_view bytes) const {
        const auto file = path_ / native_path(name);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path_text(file);
    }
    std::string make_dir(std::string_view name) const {
        const auto dir = path_ / native_path(name);
        std::filesystem::create_directories(dir);
        return path_text(dir);
    }

  private:
    std::filesystem::path path_;
};

// Changes the working directory for the life of the object.
class InDirectory {
  public:
    explicit InDirectory(const std::filesystem::path& dir)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

#ifndef _WIN32
// Runs `body` where a file with mode 000 really cannot be read: here when not root, otherwise in
// a child process that has given root up. The text that `body` returns comes back; nothing when
// the rights could not be dropped.
inline std::optional<std::string> run_unprivileged(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipe_ends[0]);
        constexpr uid_t NOBODY = 65534;
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(3);
        const std::string text = body();
        const ssize_t written = ::write(pipe_ends[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 4);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// An unreadable file that root's child can still find: the folder stays open to everyone.
inline std::string write_unreadable(const ScratchDir& dir, std::string_view name) {
    const std::string path = dir.write(name, "solid x\nendsolid x\n");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    return path;
}
#endif

// The read error of a file that does not exist, in this system's words.
#ifdef _WIN32
inline const std::string MISSING_FILE_ERROR = os_error_text(2);  // ERROR_FILE_NOT_FOUND
#else
inline const std::string MISSING_FILE_ERROR = "No such file or directory (os error 2)";
#endif

inline std::string base64_decode(std::string_view text) {
    static constexpr std::string_view ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        const auto value = ALPHABET.find(c);
        if (value == std::string_view::npos) throw std::runtime_error("not base64");
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// A desktop shell that records what it is asked and answers as the test sets it up.
class FakeShell final : public Shell {
  public:
    // What the dialog answers; nothing keeps it open until the test calls `close_dialog`.
    std::optional<DialogResult> dialog_answer;
    std::function<void(DialogResult)> open_dialog;
    std::string dialog_title;  // of the last dialog, open or save
    std::string dialog_filter_name;
    std::vector<std::string> dialog_extensions;
    int dialogs_shown = 0;
    int save_dialogs_shown = 0;
    std::string dialog_suggested_name;  // of the last save dialog
    bool drop_dialog_callback = false;  // a broken shell that never calls back

    std::function<bool(std::string_view)> accepts = [](std::string_view) { return true; };
    std::vector<std::string> open_attempts;
    bool throw_on_open = false;

    bool has_window = true;
    std::vector<std::string> log;  // "raise" and "emit <name> <payload>", in order

    void show_open_dialog(const OpenDialogSettings& settings,
                          std::function<void(DialogResult)> done) override {
        ++dialogs_shown;
        dialog_title = settings.title;
        dialog_filter_name = settings.filter.name;
        dialog_extensions.assign(settings.filter.extensions.begin(),
                                 settings.filter.extensions.end());
        if (drop_dialog_callback) return;
        if (dialog_answer)
            done(*dialog_answer);
        else
            open_dialog = std::move(done);
    }
    void show_save_dialog(const SaveDialogSettings& settings,
                          std::function<void(DialogResult)> done) override {
        ++save_dialogs_shown;
        dialog_suggested_name = settings.suggested_name;
        show_open_dialog(OpenDialogSettings{settings.title, settings.filter}, std::move(done));
        --dialogs_shown;
    }
    void close_dialog(DialogResult result) {
        auto done = std::exchange(open_dialog, nullptr);
        done(std::move(result));
    }

    bool open_with_default_handler(std::string_view target) override {
        open_attempts.emplace_back(target);
        if (throw_on_open) throw std::runtime_error("the shell broke");
        return accepts(target);
    }

    bool raise_main_window() override {
        log.emplace_back("raise");
        return has_window;
    }

    void emit_event(std::string_view name, std::string_view payload_json) override {
        log.push_back("emit " + std::string(name) + " " + std::string(payload_json));
    }
};

}  // namespace vorn::test
