#include "commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base64.h"
#include "bridge_protocol.h"
#include "memory_budget.h"
#include "model_file.h"
#include "model_route_access.h"
#include "shell_open.h"
#include "test_support.h"
#include "texts.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace vorn {
namespace {

using test::FakeShell;
using test::ScratchDir;

struct Outcome {
    int replies = 0;
    std::optional<CommandResult> result;
};

std::shared_ptr<Outcome> call(CommandContext& context, std::string_view name,
                              const Json& args = Json::object(), std::stop_token stop = {}) {
    auto outcome = std::make_shared<Outcome>();
    dispatch(
        name, args, context,
        [outcome](CommandResult result) {
            ++outcome->replies;
            outcome->result = std::move(result);
        },
        std::move(stop));
    return outcome;
}

void expect_error(const Outcome& outcome, std::string_view text, std::string_view what = "") {
    ASSERT_EQ(outcome.replies, 1) << what;
    ASSERT_FALSE(outcome.result->has_value()) << what << ": " << outcome.result->value().dump();
    EXPECT_EQ(outcome.result->error(), text) << what;
}

void expect_null(const Outcome& outcome, std::string_view what = "") {
    ASSERT_EQ(outcome.replies, 1) << what;
    ASSERT_TRUE(outcome.result->has_value()) << what << ": " << outcome.result->error();
    EXPECT_TRUE(outcome.result->value().is_null()) << what;
}

void expect_model(const Outcome& outcome, std::string_view name, std::string_view path,
                  std::string_view data) {
    ASSERT_EQ(outcome.replies, 1);
    ASSERT_TRUE(outcome.result->has_value()) << outcome.result->error();
    const Json expected = {{"fileName", name}, {"filePath", path}, {"data", data}};
    // The wire text, so that the key order is checked too.
    EXPECT_EQ(to_json_text(outcome.result->value()), to_json_text(expected));
}

// The start of a PNG (signature and the IHDR chunk of a 1 x 1 picture) and some bytes after it:
// the host checks only how the file begins.
const std::string PNG =
    std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06", 26) +
    std::string("\0\0\0\x1f\x15\xc4\x89 rest of the picture");

std::string png_data(std::string_view bytes = PNG) {
    return base64_encode(std::as_bytes(std::span(bytes)));
}

std::string file_text(const std::string& path) {
    std::ifstream in(native_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Commands : public ::testing::Test {
  protected:
    ScratchDir dir;
    FakeShell shell;
    std::unique_ptr<LaunchArg> launch = std::make_unique<LaunchArg>(std::nullopt);
    std::unique_ptr<CommandContext> context = std::make_unique<CommandContext>(*launch, shell);

    void launch_with(std::optional<std::string> path) {
        launch = std::make_unique<LaunchArg>(std::move(path));
        context = std::make_unique<CommandContext>(*launch, shell);
    }
};

TEST_F(Commands, LaunchModelIsDeliveredOnce) {
    launch_with(dir.write("part.stl", "abc"));
    expect_model(*call(*context, "get_launch_model"), "part.stl", dir / "part.stl", "YWJj");
    expect_null(*call(*context, "get_launch_model"), "second call");
}

TEST_F(Commands, NoLaunchFileIsNull) {
    expect_null(*call(*context, "get_launch_model"));
    expect_null(*call(*context, "get_launch_model", {{"ignored", 1}}), "extra keys are ignored");
    EXPECT_EQ(shell.log, std::vector<std::string>{});
}

// The answer stays null, as for no launch file; the window's status line says what became of it.
TEST_F(Commands, DeletedLaunchFileIsNullAndRefusedInTheWindow) {
    launch_with(dir.write("part.stl", "abc"));
    std::filesystem::remove(dir / "part.stl");
    expect_null(*call(*context, "get_launch_model"), "first call");
    const std::string refusal =
        "Nothing was opened: " + Json(dir / "part.stl").dump() + " was not found.";
    EXPECT_EQ(shell.log, std::vector<std::string>{"emit refusal " + Json(refusal).dump()});
    dir.write("part.stl", "abc");  // back again, but the path was dropped
    expect_null(*call(*context, "get_launch_model"), "second call");
    EXPECT_EQ(shell.log.size(), 1u);
}

#ifndef _WIN32
// A name that is not UTF-8 (legal on Linux) reaches the page with U+FFFD in it; that text, sent
// back by the page, names the file's own bytes, for each way the file was handed out.
TEST_F(Commands, ANameThatIsNotUtf8IsReachedAgainByTheTextThePageGot) {
    const std::string raw = dir.write("bad\xff name.stl", "abc");
    const std::string text = (dir / "bad") + "\xEF\xBF\xBD name.stl";
    const std::string name = "bad\xEF\xBF\xBD name.stl";
    const std::function<void(CommandContext&)> hand_outs[] = {
        [&](CommandContext& ctx) {
            expect_model(*call(ctx, "get_launch_model"), name, text, "YWJj");
        },
        [&](CommandContext& ctx) {
            shell.dialog_answer = DialogPickedPath{raw};
            expect_model(*call(ctx, "open_model_file"), name, text, "YWJj");
        },
    };
    for (const auto& hand_out : hand_outs) {
        launch_with(raw);
        // Before the host has handed the file out, the text names no file.
        expect_error(*call(*context, "read_model_path", {{"filePath", text}}), "File not found.");
        hand_out(*context);
        expect_model(*call(*context, "read_model_path", {{"filePath", text}}), name, text, "YWJj");
        shell.open_attempts.clear();
        expect_null(*call(*context, "open_in_default_app", {{"filePath", text}}));
        EXPECT_EQ(shell.open_attempts, std::vector<std::string>{raw});
    }
}
#endif

#ifndef _WIN32
TEST_F(Commands, UnreadableLaunchFileIsTheReadErrorOnce) {
    const std::string path = test::write_unreadable(dir, "locked.stl");
    const auto answers = test::run_unprivileged([&] {
        LaunchArg launch_arg(path);
        CommandContext ctx{launch_arg, shell};
        const auto first = call(ctx, "get_launch_model");
        const auto second = call(ctx, "get_launch_model");
        return (first->result->has_value() ? "value" : first->result->error()) + "|" +
               (second->result->has_value() ? second->result->value().dump() : "error");
    });
    if (!answers) GTEST_SKIP() << "could not give up root";
    EXPECT_EQ(*answers, "Permission denied (os error 13)|null");
}
#endif

TEST_F(Commands, PoisonedLaunchLockIsReported) {
    launch_with(dir.write("part.stl", "abc"));
    EXPECT_ANY_THROW(launch->with_taken_path(
        [](std::optional<std::string>) -> int { throw std::runtime_error("a holder failed"); }));
    expect_error(*call(*context, "get_launch_model"), "poisoned lock: another task failed inside");
}

TEST_F(Commands, ReadModelPathChecksExistenceThenExtension) {
    dir.write("notes.txt", "hello");
    dir.write("Part.GLB", "glTF");
    dir.make_dir("cube.stl");
    test::InDirectory here(dir.path());
    struct Case {
        std::string path;
        std::string_view error;  // empty: a ModelFile
    };
    const Case cases[] = {
        {"notes.txt", "Unsupported file type."},
        {"missing.txt", "File not found."},
        {"missing.stl", "File not found."},
        {"cube.stl", "File not found."},
        {"", "File not found."},
        {"Part.GLB", ""},
    };
    for (const Case& c : cases) {
        const auto outcome = call(*context, "read_model_path", {{"filePath", c.path}});
        if (c.error.empty())
            expect_model(*outcome, "Part.GLB", "Part.GLB", "Z2xURg==");
        else
            expect_error(*outcome, c.error, c.path);
    }
}

TEST_F(Commands, AFileTooLargeForTheFreeMemoryIsRefusedBeforeItIsRead) {
    const std::string content(1000, 's');
    const std::string part = dir.write("part.stl", content);
    const double need = 1000 * memory_factor_for(part);
    const auto too_little = static_cast<std::uint64_t>(need) - 1;
    const auto enough = static_cast<std::uint64_t>(need) + 1;
    const std::string refusal =
        "This file is 1.0 KB, too large to open with the memory "
        "available: it needs about " +
        size_text(static_cast<std::uint64_t>(need)) + " and " + size_text(too_little) + " is free.";
    const std::string data = base64_encode(std::as_bytes(std::span(content)));

    // Each way a file reaches the page, with the machine's free memory as the case gives it.
    const std::function<std::shared_ptr<Outcome>(CommandContext&)> ways[] = {
        [&](CommandContext& ctx) { return call(ctx, "read_model_path", {{"filePath", part}}); },
        [&](CommandContext& ctx) {
            auto outcome = call(ctx, "open_model_file");
            shell.close_dialog(DialogPickedPath{part});
            return outcome;
        },
        [&](CommandContext& ctx) {
            auto outcome = call(ctx, "get_launch_model");
            // Taken either way: the launch file is not offered again.
            expect_null(*call(ctx, "get_launch_model"), "the launch file a second time");
            return outcome;
        },
    };
    struct Case {
        std::string_view what;
        std::optional<std::uint64_t> available;
        bool refused;
    };
    const Case cases[] = {
        {"too little", too_little, true},
        {"just enough", enough, false},
        {"unknown", std::nullopt, false},
    };
    for (const auto& way : ways) {
        for (const Case& c : cases) {
            LaunchArg launch_arg(part);
            CommandContext ctx{launch_arg, shell, [&c] { return c.available; }};
            const auto outcome = way(ctx);
            if (c.refused)
                expect_error(*outcome, refusal, c.what);
            else
                expect_model(*outcome, "part.stl", part, data);
        }
    }
}

// An allocation that fails while a file is read is the call's refusal, and the host goes on.
TEST_F(Commands, AnAllocationThatFailsIsRefusedAsOutOfMemory) {
    const std::string part = dir.write("part.stl", "solid x");
    LaunchArg launch_arg(std::nullopt);
    CommandContext ctx{launch_arg, shell,
                       []() -> std::optional<std::uint64_t> { throw std::bad_alloc(); }};
    expect_error(*call(ctx, "read_model_path", {{"filePath", part}}),
                 "There is not enough memory to open this file.");
    expect_model(*call(*context, "read_model_path", {{"filePath", part}}), "part.stl", part,
                 "c29saWQgeA==");
}

#ifndef _WIN32
// Paths that name no regular file are refused before anything is read from them, and none
// blocks: a pipe without a writer, devices that never end or wait for typing, a socket.
TEST_F(Commands, PathsThatAreNotFilesAreRefusedWithoutWaiting) {
    const std::string fifo = dir / "pipe.stl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string zero = dir / "zero.stl";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string terminal = dir / "terminal.obj";
    ASSERT_EQ(::symlink("/dev/tty", terminal.c_str()), 0);
    const std::string socket_path = dir / "socket.ply";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path : {fifo, zero, terminal, socket_path}) {
        expect_error(*call(*context, "read_model_path", {{"filePath", path}}),
                     "Invalid argument (os error 22)", path);
    }
    ::close(listening);
}
#endif

TEST_F(Commands, OpenModelFileShowsTheFilterAndReadsTheChoice) {
    const std::string part = dir.write("part.obj", "v");
    const std::string notes = dir.write("notes.txt", "hi");
    struct Case {
        std::string_view what;
        DialogResult answer;
        std::string_view error;  // empty: null or a ModelFile
        std::string_view file_name;
    };
    const Case cases[] = {
        {"cancelled", DialogCancelled{}, "", ""},
        {"a model", DialogPickedPath{part}, "", "part.obj"},
        {"any extension the user typed", DialogPickedPath{notes}, "", "notes.txt"},
        {"a link", DialogPickedUri{"sftp://host/part.stl"}, "Could not resolve selected file path",
         ""},
        {"a file gone meanwhile", DialogPickedPath{dir / "gone.stl"}, test::MISSING_FILE_ERROR, ""},
    };
    for (const Case& c : cases) {
        FakeShell dialog_shell;
        dialog_shell.dialog_answer = c.answer;
        CommandContext ctx{*launch, dialog_shell};
        const auto outcome = call(ctx, "open_model_file");
        EXPECT_EQ(dialog_shell.dialogs_shown, 1);
        EXPECT_EQ(dialog_shell.dialog_title, "Open a 3D model");
        EXPECT_EQ(dialog_shell.dialog_filter_name, "3D Models");
        EXPECT_EQ(dialog_shell.dialog_extensions, test::table_extensions());
        if (!c.error.empty()) {
            expect_error(*outcome, c.error, c.what);
        } else if (c.file_name.empty()) {
            expect_null(*outcome, c.what);
        } else {
            const auto& path = std::get<DialogPickedPath>(c.answer).path;
            expect_model(*outcome, c.file_name, path, path == part ? "dg==" : "aGk=");
        }
    }
}

TEST_F(Commands, OpenModelFileAnswersWhenTheDialogCloses) {
    const std::string part = dir.write("part.obj", "v");
    const auto outcome = call(*context, "open_model_file");
    EXPECT_EQ(outcome->replies, 0);
    shell.close_dialog(DialogPickedPath{part});
    expect_model(*outcome, "part.obj", part, "dg==");
}

TEST_F(Commands, ADialogThatNeverCallsBackStillEndsTheCall) {
    shell.drop_dialog_callback = true;
    const auto outcome = call(*context, "open_model_file");
    expect_error(*outcome, "The command ended without an answer.");
}

// A load the page gave up on reads nothing more: every way a model file is read stops, and the
// call answers that it was replaced. Second launches and the dialog read in the background.
TEST_F(Commands, AStoppedCallGivesUpItsRead) {
    const std::string part = dir.write("part.stl", "abc");
    std::stop_source stopped;
    stopped.request_stop();
    struct Case {
        std::string_view command;
        Json args;
    };
    // Every model file is read in the background, the launch file too.
    const Case cases[] = {
        {"get_launch_model", Json::object()},
        {"read_model_path", {{"filePath", part}}},
        {"open_model_file", Json::object()},
    };
    for (const Case& c : cases) {
        for (const bool stop : {false, true}) {
            launch_with(part);
            shell.dialog_answer = DialogPickedPath{part};
            int in_background = 0;
            context->background = [&in_background](Task work, Task then) {
                ++in_background;
                work();
                then();
            };
            const auto outcome =
                call(*context, c.command, c.args, stop ? stopped.get_token() : std::stop_token());
            EXPECT_EQ(in_background, 1) << c.command;
            if (stop)
                expect_error(*outcome, "The load was replaced by a newer one.", c.command);
            else
                expect_model(*outcome, "part.stl", part, "YWJj");
        }
    }
}

TEST_F(Commands, ABackgroundReadAnswersOnlyWhenItComesBack) {
    const std::string part = dir.write("part.stl", "abc");
    Task back;
    context->background = [&back](Task work, Task then) {
        work();
        back = std::move(then);
    };
    const auto outcome = call(*context, "read_model_path", {{"filePath", part}});
    EXPECT_EQ(outcome->replies, 0);
    back();
    expect_model(*outcome, "part.stl", part, "YWJj");
}

TEST_F(Commands, SavePictureWritesThePngWhereTheUserChose) {
    const std::string chosen = dir / "view of cube.png";
    const std::string existing = dir.write("old.png", std::string(500, 'o'));
    struct Case {
        std::string_view what;
        DialogResult answer;
        std::string_view error;  // empty: null, or the path when a file was chosen
        std::string written;     // the file that must then hold the picture
    };
    const Case cases[] = {
        {"cancelled", DialogCancelled{}, "", ""},
        {"a new file", DialogPickedPath{chosen}, "", chosen},
        // The dialog asked before; the old, longer content goes completely.
        {"a file replaced", DialogPickedPath{existing}, "", existing},
        {"a link", DialogPickedUri{"sftp://host/view.png"}, "Could not resolve selected file path",
         ""},
    };
    for (const Case& c : cases) {
        shell.dialog_answer = c.answer;
        const auto outcome =
            call(*context, "save_picture", {{"fileName", "cube.png"}, {"data", png_data()}});
        EXPECT_EQ(shell.dialog_suggested_name, "cube.png") << c.what;
        EXPECT_EQ(shell.dialog_title, "Save picture") << c.what;
        EXPECT_EQ(shell.dialog_filter_name, "PNG Images") << c.what;
        EXPECT_EQ(shell.dialog_extensions, std::vector<std::string>{"png"}) << c.what;
        if (!c.error.empty()) {
            expect_error(*outcome, c.error, c.what);
        } else if (c.written.empty()) {
            expect_null(*outcome, c.what);
        } else {
            ASSERT_EQ(outcome->replies, 1) << c.what;
            ASSERT_TRUE(outcome->result->has_value()) << c.what << ": " << outcome->result->error();
            EXPECT_EQ(outcome->result->value(), Json(c.written)) << c.what;
            EXPECT_EQ(file_text(c.written), PNG) << c.what;
        }
    }
    EXPECT_EQ(shell.save_dialogs_shown, 4);
    EXPECT_EQ(shell.dialogs_shown, 0) << "no open dialog";
    // Nothing was written by the cancelled or the refused call.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(Commands, SavePictureAnswersWhenTheDialogCloses) {
    const std::string chosen = dir / "late.png";
    const auto outcome =
        call(*context, "save_picture", {{"fileName", "cube.png"}, {"data", png_data()}});
    EXPECT_EQ(outcome->replies, 0);
    EXPECT_FALSE(std::filesystem::exists(native_path(chosen)));
    shell.close_dialog(DialogPickedPath{chosen});
    ASSERT_EQ(outcome->replies, 1);
    EXPECT_EQ(file_text(chosen), PNG);
}

TEST_F(Commands, SavePictureRefusesWhatIsNotAPngOrNotAPlainName) {
    struct Case {
        std::string_view what;
        Json args;
        std::string_view error;
    };
    const Case cases[] = {
        {"a folder in the name",
         {{"fileName", "../../cube.png"}, {"data", png_data()}},
         "The picture's name must be a file name without a folder."},
        {"a path as the name",
         {{"fileName", dir / "cube.png"}, {"data", png_data()}},
         "The picture's name must be a file name without a folder."},
        {"an empty name",
         {{"fileName", ""}, {"data", png_data()}},
         "The picture's name must be a file name without a folder."},
        {"not base64",
         {{"fileName", "cube.png"}, {"data", "%%%%"}},
         "Only PNG pictures can be saved."},
        {"another file type",
         {{"fileName", "cube.png"}, {"data", png_data("#!/bin/sh\nrm -rf ~\n")}},
         "Only PNG pictures can be saved."},
        {"nothing", {{"fileName", "cube.png"}, {"data", ""}}, "Only PNG pictures can be saved."},
    };
    shell.dialog_answer = DialogPickedPath{dir / "never.png"};
    for (const Case& c : cases)
        expect_error(*call(*context, "save_picture", c.args), c.error, c.what);
    EXPECT_EQ(shell.save_dialogs_shown, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "never.png"));
}

TEST_F(Commands, SavePictureAnswersTheSystemsMessageWhenTheWriteFails) {
    const std::string folder = dir.make_dir("pictures.png");
    struct Case {
        std::string_view what;
        std::string path;
        std::string error;
    };
    std::vector<Case> cases = {
        {"a missing folder", dir / "missing/view.png",
#ifdef _WIN32
         os_error_text(3)},  // ERROR_PATH_NOT_FOUND
#else
         "No such file or directory (os error 2)"},
#endif
#ifndef _WIN32
        {"a folder", folder, "Is a directory (os error 21)"},
        {"a device", "/dev/null", "Invalid argument (os error 22)"},
#endif
    };
    for (const Case& c : cases) {
        shell.dialog_answer = DialogPickedPath{c.path};
        expect_error(*call(*context, "save_picture", {{"fileName", "v.png"}, {"data", png_data()}}),
                     c.error, c.what);
    }
    EXPECT_TRUE(std::filesystem::is_directory(native_path(folder)));
}

#ifndef _WIN32
TEST_F(Commands, SavePictureIntoAFolderWithoutWriteAccessIsPermissionDenied) {
    const std::string folder = dir.make_dir("locked");
    std::filesystem::permissions(native_path(folder), std::filesystem::perms(0555));
    const auto answer = test::run_unprivileged([&] {
        LaunchArg launch_arg(std::nullopt);
        CommandContext ctx{launch_arg, shell};
        shell.dialog_answer = DialogPickedPath{folder + "/view.png"};
        const auto outcome =
            call(ctx, "save_picture", {{"fileName", "view.png"}, {"data", png_data()}});
        return outcome->result->has_value() ? outcome->result->value().dump()
                                            : outcome->result->error();
    });
    if (!answer) GTEST_SKIP() << "could not give up root";
    EXPECT_EQ(*answer, "Permission denied (os error 13)");
    EXPECT_FALSE(std::filesystem::exists(native_path(folder + "/view.png")));
}

TEST_F(Commands, SavePictureOntoAPipeIsRefusedWithoutWaitingForAReader) {
    const std::string fifo = dir / "view.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    shell.dialog_answer = DialogPickedPath{fifo};
    const auto outcome =
        call(*context, "save_picture", {{"fileName", "view.png"}, {"data", png_data()}});
    expect_error(*outcome, "No such device or address (os error 6)");
}
#endif

TEST_F(Commands, OpenInDefaultApp) {
    const std::string notes = dir.write("notes.txt", "hi");
    const std::string folder = dir.make_dir("models");
    struct Case {
        std::string path;
        bool accepts;
        std::string_view error;  // empty: null
        std::size_t attempts;
    };
    const Case cases[] = {
        {notes, true, "", 1},
        {notes, false, "IO error", 2},  // retried once with the absolute path
        {"", true, "The original file path is not available.", 0},
        {folder, true, "The original file path is not available.", 0},
        {dir / "missing.stl", true, "The original file path is not available.", 0},
    };
    for (const Case& c : cases) {
        FakeShell open_shell;
        open_shell.accepts = [&](std::string_view) { return c.accepts; };
        CommandContext ctx{*launch, open_shell};
        const auto outcome = call(ctx, "open_in_default_app", {{"filePath", c.path}});
        if (c.error.empty())
            expect_null(*outcome, c.path);
        else
            expect_error(*outcome, c.error, c.path);
        EXPECT_EQ(open_shell.open_attempts.size(), c.attempts) << c.path;
    }
}

TEST_F(Commands, OpenUrlOnlyHandsOnHttpsLinks) {
    struct Case {
        std::string url;
        bool accepts;
        std::string_view error;  // empty: null
        bool handed_on;
    };
    const Case cases[] = {
        {"https://vorn.example/docs", true, "", true},
        {"https://", true, "", true},  // the test looks at nothing after the scheme
        {"https://vorn.example/", false, "IO error", true},
        {"HTTPS://vorn.example/", true, "Only https links can be opened.", false},
        {"http://vorn.example/", true, "Only https links can be opened.", false},
        {"", true, "Only https links can be opened.", false},
        {"https:/", true, "Only https links can be opened.", false},
        {" https://vorn.example/", true, "Only https links can be opened.", false},
        {"file:///etc/passwd", true, "Only https links can be opened.", false},
        {std::string("https://a\0b", 11), true, "IO error",
         false},  // a NUL never reaches the shell
    };
    for (const Case& c : cases) {
        FakeShell open_shell;
        open_shell.accepts = [&](std::string_view) { return c.accepts; };
        CommandContext ctx{*launch, open_shell};
        const auto outcome = call(ctx, "open_url", {{"url", c.url}});
        if (c.error.empty())
            expect_null(*outcome, c.url);
        else
            expect_error(*outcome, c.error, c.url);
        EXPECT_EQ(!open_shell.open_attempts.empty(), c.handed_on) << c.url;
        if (c.handed_on) {
            EXPECT_EQ(open_shell.open_attempts.front(), c.url);
        }
    }
}

TEST_F(Commands, BridgeErrorsRunNoCommandBody) {
    launch_with(dir.write("part.stl", "abc"));
    const std::string notes = dir.write("notes.txt", "hi");
    struct Case {
        std::string_view name;
        Json args;
        std::string_view error;
    };
    const Case cases[] = {
        {"foo", Json::object(), "Unknown command: foo"},
        {"Get_Launch_Model", Json::object(), "Unknown command: Get_Launch_Model"},
        {"", Json::object(), "Unknown command: "},
        {"read_model_path", Json::object(),
         "Invalid arguments for read_model_path: filePath must be a string"},
        {"read_model_path",
         {{"filepath", notes}},
         "Invalid arguments for read_model_path: filePath must be a string"},
        {"read_model_path",
         {{"filePath", 7}},
         "Invalid arguments for read_model_path: filePath must be a string"},
        {"read_model_path", Json(nullptr),
         "Invalid arguments for read_model_path: filePath must be a string"},
        {"open_in_default_app",
         {{"filePath", nullptr}},
         "Invalid arguments for open_in_default_app: filePath must be a string"},
        {"open_in_default_app",
         {{"filePath", Json::array({notes})}},
         "Invalid arguments for open_in_default_app: filePath must be a string"},
        {"open_url", Json::object(), "Invalid arguments for open_url: url must be a string"},
        {"open_url", {{"url", true}}, "Invalid arguments for open_url: url must be a string"},
        {"save_picture", Json::object(),
         "Invalid arguments for save_picture: fileName must be a string"},
        {"save_picture",
         {{"fileName", "cube.png"}},
         "Invalid arguments for save_picture: data must be a string"},
        {"save_picture",
         {{"fileName", 1}, {"data", png_data()}},
         "Invalid arguments for save_picture: fileName must be a string"},
        {"save_picture",
         {{"fileName", "cube.png"}, {"data", Json::array()}},
         "Invalid arguments for save_picture: data must be a string"},
    };
    for (const Case& c : cases) expect_error(*call(*context, c.name, c.args), c.error, c.name);
    EXPECT_TRUE(shell.open_attempts.empty());
    EXPECT_EQ(shell.dialogs_shown, 0);
    EXPECT_EQ(shell.save_dialogs_shown, 0);
    // The launch file is still there: none of the refused calls took it.
    expect_model(*call(*context, "get_launch_model"), "part.stl", dir / "part.stl", "YWJj");
}

TEST_F(Commands, AThrowingBodyStillAnswersItsCall) {
    const std::string notes = dir.write("notes.txt", "hi");
    shell.throw_on_open = true;
    expect_error(*call(*context, "open_in_default_app", {{"filePath", notes}}),
                 "The command failed: the shell broke");
    expect_error(*call(*context, "open_url", {{"url", "https://vorn.example/"}}),
                 "The command failed: the shell broke");
    shell.throw_on_open = false;
    expect_null(*call(*context, "open_in_default_app", {{"filePath", notes}}), "afterwards");
}

TEST(ShellOpen, RetriesExistingPathsOnceInAbsoluteForm) {
    ScratchDir dir;
    dir.write("models/part.stl", "solid");
    test::InDirectory here(dir.path());
    const std::string absolute = path_text((dir.path() / "models/part.stl").lexically_normal());
    struct Case {
        std::string_view what;
        std::string target;
        std::function<bool(std::string_view)> accepts;
        bool opened;
        std::vector<std::string> attempts;
    };
    const auto always = [](std::string_view) { return true; };
    const auto never = [](std::string_view) { return false; };
    const auto only_absolute = [](std::string_view t) { return native_path(t).is_absolute(); };
    const Case cases[] = {
        {"accepted at once", "models/part.stl", always, true, {"models/part.stl"}},
        {"absolute form accepted",
         "models/../models/./part.stl",
         only_absolute,
         true,
         {"models/../models/./part.stl", absolute}},
        {"both refused", "models/part.stl", never, false, {"models/part.stl", absolute}},
        {"a link is not retried", "https://vorn.example/", never, false, {"https://vorn.example/"}},
        {"a missing file is not retried", "models/gone.stl", never, false, {"models/gone.stl"}},
        {"a NUL fails before the shell", std::string("models/part.stl\0x", 17), always, false, {}},
        {"a folder is an existing entry",
         "models",
         only_absolute,
         true,
         {"models", path_text(dir.path() / "models")}},
    };
    for (const Case& c : cases) {
        FakeShell shell;
        shell.accepts = c.accepts;
        EXPECT_EQ(shell_open(shell, c.target), c.opened) << c.what;
        EXPECT_EQ(shell.open_attempts, c.attempts) << c.what;
    }
}

// Records which models were handed out, and answers a route for the last one.
class RecordingSideFiles final : public SideFileAccess {
  public:
    std::vector<std::pair<std::string, std::string>> opened;  // path, record path

    void open_for(std::string_view path, std::string_view record_path) override {
        opened.emplace_back(path, record_path);
    }
    std::optional<std::string> route_of(std::string_view record_path) const override {
        if (opened.empty() || opened.back().second != record_path) return std::nullopt;
        return "/route/" + std::to_string(opened.size()) + "/";
    }
};

TEST_F(Commands, EveryModelHandedOutOpensItsSideFiles) {
    RecordingSideFiles side_files;
    launch_with(dir.write("launch.gltf", "{}"));
    context->side_files = &side_files;
    const std::string second = dir.write("second.obj", "v 0 0 0\n");
    const std::string picked = dir.write("picked.gltf", "{}");

    expect_model(*call(*context, "get_launch_model"), "launch.gltf", dir / "launch.gltf", "e30=");
    call(*context, "read_model_path", {{"filePath", second}});
    shell.dialog_answer = DialogPickedPath{picked};
    call(*context, "open_model_file");
    const std::vector<std::pair<std::string, std::string>> expected{
        {dir / "launch.gltf", dir / "launch.gltf"}, {second, second}, {picked, picked}};
    EXPECT_EQ(side_files.opened, expected);

    expect_null(*call(*context, "side_file_route", {{"filePath", second}}), "not the last one");
    const auto route = call(*context, "side_file_route", {{"filePath", picked}});
    ASSERT_TRUE(route->result->has_value());
    EXPECT_EQ(route->result->value(), "/route/3/");
}

TEST_F(Commands, FailedReadsOpenNoSideFiles) {
    RecordingSideFiles side_files;
    context->side_files = &side_files;
    expect_error(*call(*context, "read_model_path", {{"filePath", dir / "missing.gltf"}}),
                 texts::FILE_NOT_FOUND);
    expect_error(*call(*context, "read_model_path", {{"filePath", dir.write("notes.txt", "x")}}),
                 texts::UNSUPPORTED_FILE_TYPE);
    shell.dialog_answer = DialogCancelled{};
    expect_null(*call(*context, "open_model_file"));
    EXPECT_TRUE(side_files.opened.empty());
}

TEST_F(Commands, SideFileRouteWithoutSideFilesOrPath) {
    expect_null(*call(*context, "side_file_route", {{"filePath", "x.gltf"}}), "no side files");
    expect_error(*call(*context, "side_file_route"),
                 texts::invalid_argument("side_file_route", "filePath"));
}

// The model route as the commands see it: each offer recorded, and refused where a case says so.
struct RecordingModelRoute final : ModelRouteAccess {
    std::vector<std::string> offered;
    std::optional<std::string> refusal;

    std::expected<RouteOffer, std::string> offer(const std::string& path) override {
        if (refusal) return std::unexpected(*refusal);
        offered.push_back(path);
        return RouteOffer{.route = "/model/" + std::to_string(offered.size()), .size = 3};
    }
};

// Each command that answers a model file, with its arguments and `byRoute` added when asked.
std::shared_ptr<Outcome> ask_model(CommandContext& ctx, FakeShell& shell, std::string_view command,
                                   const std::string& path, const Json& road) {
    Json args = road;
    if (command == "read_model_path") args["filePath"] = path;
    shell.dialog_answer = DialogPickedPath{path};
    return call(ctx, command, args);
}

constexpr std::string_view MODEL_COMMANDS[] = {"get_launch_model", "read_model_path",
                                               "open_model_file"};

TEST_F(Commands, ByRouteAnswersTheRouteInPlaceOfTheData) {
    const std::string part = dir.write("part.stl", "abc");
    for (const std::string_view command : MODEL_COMMANDS) {
        RecordingModelRoute route;
        launch_with(part);
        context->model_route = &route;
        const auto outcome = ask_model(*context, shell, command, part, {{"byRoute", true}});
        ASSERT_EQ(outcome->replies, 1) << command;
        ASSERT_TRUE(outcome->result->has_value()) << command << ": " << outcome->result->error();
        const Json expected = {
            {"fileName", "part.stl"}, {"filePath", part}, {"route", "/model/1"}, {"size", 3}};
        EXPECT_EQ(to_json_text(outcome->result->value()), to_json_text(expected)) << command;
        EXPECT_EQ(route.offered, std::vector<std::string>{part}) << command;
    }
}

// A caller that does not ask for the route, or asks with anything but `true`, gets the record as
// before, and no route is offered.
TEST_F(Commands, WithoutByRouteTheRecordIsAnsweredAsBefore) {
    const std::string part = dir.write("part.stl", "abc");
    const Json roads[] = {
        Json::object(), {{"byRoute", false}}, {{"byRoute", "true"}}, {{"byRoute", 1}}};
    for (const std::string_view command : MODEL_COMMANDS) {
        for (const Json& road : roads) {
            RecordingModelRoute route;
            launch_with(part);
            context->model_route = &route;
            expect_model(*ask_model(*context, shell, command, part, road), "part.stl", part,
                         "YWJj");
            EXPECT_TRUE(route.offered.empty()) << command << " " << road.dump();
        }
    }
}

// The route keeps every refusal of the record: a missing or unsupported file, one too big for
// the memory, the read's own error, a replaced load and a host without the route.
TEST_F(Commands, ByRouteKeepsTheRefusals) {
    const std::string part = dir.write("part.stl", std::string(1000, 's'));
    const std::string notes = dir.write("notes.txt", "x");
    std::stop_source stopped;
    stopped.request_stop();
    RecordingModelRoute route;
    context->model_route = &route;
    const Json by_route = {{"byRoute", true}};
    expect_error(
        *call(*context, "read_model_path", {{"filePath", dir / "gone.stl"}, {"byRoute", true}}),
        texts::FILE_NOT_FOUND);
    expect_error(*call(*context, "read_model_path", {{"filePath", notes}, {"byRoute", true}}),
                 texts::UNSUPPORTED_FILE_TYPE);
    expect_error(*call(*context, "read_model_path", {{"filePath", part}, {"byRoute", true}},
                       stopped.get_token()),
                 texts::LOAD_REPLACED);
    route.refusal = "Permission denied (os error 13)";
    expect_error(*call(*context, "read_model_path", {{"filePath", part}, {"byRoute", true}}),
                 "Permission denied (os error 13)");
    route.refusal.reset();
    context->available_memory = [] { return std::optional<std::uint64_t>(10); };
    const auto too_big = call(*context, "read_model_path", {{"filePath", part}, {"byRoute", true}});
    ASSERT_EQ(too_big->replies, 1);
    ASSERT_FALSE(too_big->result->has_value());
    EXPECT_TRUE(too_big->result->error().starts_with("This file is 1.0 KB, too large"))
        << too_big->result->error();
    context->model_route = nullptr;
    context->available_memory = [] { return std::optional<std::uint64_t>(); };
    expect_error(*call(*context, "read_model_path", {{"filePath", part}, {"byRoute", true}}),
                 texts::NO_MODEL_ROUTE);
    EXPECT_TRUE(route.offered.empty());
}

// The page reads the side files of a model that came by route as of one that came as a record.
TEST_F(Commands, AModelHandedOutByRouteOpensItsSideFiles) {
    RecordingSideFiles side_files;
    RecordingModelRoute route;
    context->side_files = &side_files;
    context->model_route = &route;
    const std::string scene = dir.write("scene.gltf", "{}");
    call(*context, "read_model_path", {{"filePath", scene}, {"byRoute", true}});
    const std::vector<std::pair<std::string, std::string>> expected{{scene, scene}};
    EXPECT_EQ(side_files.opened, expected);
}

}  // namespace
}  // namespace vorn
