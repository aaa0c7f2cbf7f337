// The single-instance guard across real processes: a first instance runs, later launches from
// other folders hand it their arguments and working directory and end with 0.
#include <nlohmann/json.hpp>
#include <random>

#include "process_support.h"
#include "read_file.h"
#include "test_support.h"

namespace vorn {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using test::ScratchDir;

// Runs the probe program as separate processes that have only the identifier and the record file
// in common; the tests learn what happened from exit codes and from the JSON lines in that file.
class Guard : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each run its own identifier, so that nothing else running can take the launches.
        const std::string id = "com.vorn.3dviewer.test-" + std::to_string(std::random_device()());
        // Child processes inherit this environment, so both variables must be set before the first
        // launch.
        SetEnvironmentVariableW(L"VORN_GUARD_ID", native_path(id).c_str());
        SetEnvironmentVariableW(L"VORN_GUARD_RECORD", native_path(record).c_str());
    }

    std::unique_ptr<test::Process> launch(const std::filesystem::path& directory,
                                          const std::vector<std::wstring>& args) {
        return std::make_unique<test::Process>(probe, args, directory);
    }

    // Reads the whole file anew on each call and waits until it has `count` lines. After the
    // timeout it returns what there is, so callers must check the size before they index.
    std::vector<Json> records(std::size_t count) {
        std::vector<Json> parsed;
        for (const std::string& line : test::wait_for_lines(native_path(record), count))
            parsed.push_back(Json::parse(line));
        return parsed;
    }

    // Must be declared before `record`, whose initialiser uses it.
    ScratchDir dir;
    std::string record = dir / "record.txt";
    std::filesystem::path probe = test::own_folder() / L"guard_probe.exe";
};

TEST_F(Guard, LaterLaunchesReachTheRunningInstanceAndEndWithZero) {
    const std::string running_dir = dir.make_dir("running");
    const std::string other_dir = dir.make_dir("other folder");
    const std::string part = dir.write("running/Part.STL", "solid");
    dir.write("running/notes.txt", "hello");
    dir.write("other folder/only here.obj", "v");

    auto first = launch(native_path(running_dir), {});
    // Waiting for this record also fixes the order: no later launch starts before the first
    // instance holds its role.
    ASSERT_EQ(records(1).size(), 1u) << "the first instance did not start";
    EXPECT_EQ(records(1)[0], Json({{"role", "first"}}));

    struct Case {
        std::string_view what;
        std::vector<std::wstring> args;
        std::optional<std::string> opened;  // the file the running instance sent its page
    };
    const std::string only_here = dir / "other folder/only here.obj";
    // In the second case notes.txt is no model file and Part.STL exists only in the running
    // instance's folder, so only here.obj is the first argument that opens. Resolving against the
    // wrong folder would pick Part.STL instead.
    const Case cases[] = {
        {"no arguments", {}, std::nullopt},
        {"the first model file, a relative one found in the later launch's folder",
         {L"notes.txt", L"Part.STL", L"only here.obj"},
         only_here},
        {"an absolute path in any script", {native_path(part).wstring()}, part},
        {"a file that is nowhere", {L"gone.stl"}, std::nullopt},
    };
    std::size_t expected_records = 1;
    for (const Case& c : cases) {
        auto later = launch(native_path(other_dir), c.args);
        // The probe returns 0 here only after handing its launch over. One that became the first
        // instance would stay in its message loop and give an empty optional after the timeout.
        EXPECT_EQ(later->wait(60s), std::optional<DWORD>(0)) << c.what;
        const auto got = records(++expected_records);
        ASSERT_EQ(got.size(), expected_records) << c.what;
        const Json& handed = got.back();
        // The recorded arguments begin with the program itself, so c.args[i] is found at index i +
        // 1.
        ASSERT_EQ(handed["args"].size(), c.args.size() + 1) << c.what;
        for (std::size_t i = 0; i < c.args.size(); ++i)
            EXPECT_EQ(handed["args"][i + 1], path_text(c.args[i])) << c.what;
        // Compares the folders themselves, since the same folder can be spelled in different ways.
        EXPECT_TRUE(std::filesystem::equivalent(native_path(handed["cwd"].get<std::string>()),
                                                native_path(other_dir)))
            << c.what << ": " << handed["cwd"];
        // The probe compares thread ids inside its callback, so this proves that the launch was
        // handled on the thread that runs the message loop.
        EXPECT_EQ(handed["main_thread"], true) << c.what;
        const Json& events = handed["events"];
        if (!c.opened) {
            // Files named of which none opens are refused in the window; no names, no word.
            ASSERT_EQ(events.size(), c.args.empty() ? 0u : 1u) << c.what << ": " << events;
            if (!events.empty()) {
                EXPECT_EQ(events[0][0], "refusal") << c.what;
            }
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << c.what << ": " << events;
        EXPECT_EQ(events[0][0], "open-file") << c.what;
        // The payload is JSON text held in a JSON string, so it is parsed a second time to remove
        // the inner quotes and escapes.
        const std::string sent = Json::parse(events[0][1].get<std::string>()).get<std::string>();
        EXPECT_TRUE(std::filesystem::equivalent(native_path(sent), native_path(*c.opened)))
            << c.what << ": " << sent;
    }

    // The posted WM_QUIT makes GetMessageW return 0, so the probe leaves its loop and returns 0.
    first->quit();
    EXPECT_EQ(first->wait(60s), std::optional<DWORD>(0));

    // Once the first instance has ended, the next launch runs the program itself.
    auto next = launch(native_path(other_dir), {});
    // The probe appends to the record file, so earlier lines remain: one start and four launches
    // make five, and the new first instance adds the sixth.
    const auto got = records(expected_records + 1);
    ASSERT_EQ(got.size(), expected_records + 1);
    EXPECT_EQ(got.back(), Json({{"role", "first"}}));
    next->quit();
    EXPECT_EQ(next->wait(60s), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace vorn
