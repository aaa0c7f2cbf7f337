#include "launch_prefetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "commands.h"
#include "test_support.h"
#include "texts.h"

namespace vorn {
namespace {

using test::ScratchDir;

// The record a read ahead hands out, told apart from a read of the file by its data.
ModelRead ahead_record(const std::string& path) {
    return ModelFile{model_file_name(path), path, "from the read ahead"};
}

// A read ahead that stands in for the file's read and counts how often it ran.
struct CountedRead {
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    ReadModel read() const {
        // The lambda shares the counter and does not refer to this object, so a read made from a
        // temporary CountedRead stays valid.
        return [runs = runs](const std::string& path, std::stop_token) {
            ++*runs;
            return ahead_record(path);
        };
    }
};

struct PrefetchCase {
    const char* name;
    // What happens to the file between the start of the read ahead and the take.
    std::function<void(const ScratchDir&, const std::string& path)> between;
    // The other file is written with the same three bytes, so only the path tells the two apart.
    bool asks_another_path;
    // When false, the take has to come back empty, which leaves the caller to read the file
    // itself.
    bool record_used;
};

// GoogleTest finds this function by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const PrefetchCase& c, std::ostream* out) { *out << c.name; }

class Prefetch : public ::testing::TestWithParam<PrefetchCase> {};

TEST_P(Prefetch, HandsOutTheRecordOnlyForTheSameUnchangedFile) {
    const PrefetchCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.write("part.stl", "abc");
    LaunchPrefetch prefetch;
    CountedRead counted;
    prefetch.start(path, counted.read());
    c.between(dir, path);
    const std::string asked = c.asks_another_path ? dir.write("other.stl", "abc") : path;
    auto taken = prefetch.take(asked, {});
    // Only the outer optional counts here: an error inside it would be a result of the read, not a
    // refusal to use it.
    if (!c.record_used) {
        EXPECT_FALSE(taken.has_value());
        return;
    }
    ASSERT_TRUE(taken.has_value());
    ASSERT_TRUE(taken->has_value()) << taken->error();
    EXPECT_EQ((*taken)->data, "from the read ahead");
    EXPECT_EQ((*taken)->file_path, path);
    EXPECT_EQ(*counted.runs, 1);
    EXPECT_FALSE(prefetch.take(asked, {}).has_value()) << "a record is handed out once";
}

const auto nothing = [](const ScratchDir&, const std::string&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, Prefetch,
    ::testing::Values(PrefetchCase{"unchanged", nothing, false, true},
                      PrefetchCase{"another path asked", nothing, true, false},
                      PrefetchCase{"grown",
                                   [](const ScratchDir& dir, const std::string&) {
                                       // The size goes from 3 to 4 bytes, so it gives the change
                                       // away whatever the file's time says.
                                       dir.write("part.stl", "abcd");
                                   },
                                   false, false},
                      PrefetchCase{"rewritten, same size, later time",
                                   [](const ScratchDir& dir, const std::string& path) {
                                       // The size stays at 3 bytes, so only the time can show the
                                       // change. It is moved 5 seconds on because two quick writes
                                       // may get the same timestamp.
                                       dir.write("part.stl", "xyz");
                                       std::filesystem::last_write_time(
                                           path, std::filesystem::last_write_time(path) +
                                                     std::chrono::seconds(5));
                                   },
                                   false, false},
                      PrefetchCase{"removed",
                                   [](const ScratchDir&, const std::string& path) {
                                       std::filesystem::remove(path);
                                   },
                                   false, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may hold only letters, digits and underscores, so "another path asked"
        // becomes another_path_asked. The cast is needed because isalnum is undefined for negative
        // char values.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(PrefetchStart, NothingStartedGivesNothingAndAMissingFileOrASecondStartReadsNothing) {
    ScratchDir dir;
    CountedRead counted;
    LaunchPrefetch idle;
    EXPECT_FALSE(idle.take(dir / "part.stl", {}).has_value());
    LaunchPrefetch missing;
    missing.start(dir / "gone.stl", counted.read());
    EXPECT_FALSE(missing.take(dir / "gone.stl", {}).has_value());
    LaunchPrefetch folder;
    // The path exists and is named like a model, but it is a folder, so no read may be started for
    // it.
    folder.start(dir.make_dir("folder.stl"), counted.read());
    EXPECT_FALSE(folder.take(dir / "folder.stl", {}).has_value());
    LaunchPrefetch twice;
    const std::string path = dir.write("part.stl", "abc");
    twice.start(path, counted.read());
    twice.start(dir.write("other.stl", "abc"), counted.read());
    // Asking for the wrong path comes first on purpose: it must not use up the record that the
    // next line takes.
    EXPECT_FALSE(twice.take(dir / "other.stl", {}).has_value()) << "the second start is ignored";
    EXPECT_TRUE(twice.take(path, {}).has_value());
    // The counter is shared by all the starts above, so a single run also shows that the missing
    // file and the folder were not read.
    EXPECT_EQ(*counted.runs, 1);
}

#ifndef _WIN32
TEST(PrefetchStart, AReadErrorIsHandedOutAsTheReadGivesIt) {
    ScratchDir dir;
    const std::string path = test::write_unreadable(dir, "locked.stl");
    // Root can read a file whatever its mode, so the check runs without those rights. An empty
    // result means they could not be given up, and the test is skipped.
    const auto error = test::run_unprivileged([&] {
        LaunchPrefetch prefetch;
        prefetch.start(path, [](const std::string& file, std::stop_token stop) {
            return read_model_file(file, [] { return std::nullopt; }, std::move(stop));
        });
        // The file is there and unchanged, so the take is filled, and the failure sits inside it
        // as the read's own error text.
        auto taken = prefetch.take(path, {});
        if (!taken) return std::string("nothing");
        return taken->has_value() ? std::string("a record") : taken->error();
    });
    if (!error) GTEST_SKIP() << "could not give up root";
    EXPECT_EQ(*error, "Permission denied (os error 13)");
}
#endif

// A read that goes on until it is stopped, and says whether it was.
class EndlessRead {
  public:
    ReadModel read() {
        // The lambda refers to this object, which therefore has to live until the read has ended.
        return [this](const std::string&, std::stop_token stop) -> ModelRead {
            std::unique_lock lock(mutex_);
            started_ = true;
            changed_.notify_all();
            // The condition is never true, so only a stop request ends the wait. The wait itself
            // watches the token, so nobody has to notify it.
            changed_.wait(lock, stop, [] { return false; });
            stopped_ = true;
            return std::unexpected(std::string(texts::LOAD_REPLACED));
        };
    }
    // Makes sure the read is running before a test stops it. The flag covers the case where the
    // read has begun before this wait does.
    void wait_until_started() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_; });
    }
    bool stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

  private:
    std::mutex mutex_;
    // The plain condition_variable has no wait that takes a stop token.
    std::condition_variable_any changed_;
    bool started_ = false;
    bool stopped_ = false;
};

TEST(PrefetchStop, AQuestionGivenUpStopsTheReadAndAnswersReplaced) {
    ScratchDir dir;
    const std::string path = dir.write("part.stl", "abc");
    // The two rounds cover a token that is already stopped when the take begins and one that is
    // stopped while the take waits for the read.
    for (const bool stopped_before_take : {true, false}) {
        SCOPED_TRACE(stopped_before_take ? "given up before the take" : "given up while waiting");
        EndlessRead endless;
        LaunchPrefetch prefetch;
        prefetch.start(path, endless.read());
        endless.wait_until_started();
        std::stop_source question;
        if (stopped_before_take) question.request_stop();
        // Declared after the stop source, so it is joined before the source it uses goes away.
        std::jthread giving_up([&] {
            if (!stopped_before_take) {
                // Gives the take time to begin waiting. If the stop comes sooner, the expected
                // answer is still the same.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                question.request_stop();
            }
        });
        const auto taken = prefetch.take(path, question.get_token());
        // A question given up gets a filled answer holding an error. An empty one would tell the
        // caller to read the file after all.
        ASSERT_TRUE(taken.has_value());
        ASSERT_FALSE(taken->has_value());
        EXPECT_EQ(taken->error(), texts::LOAD_REPLACED);
        // Checked with the prefetch still alive, so it is the take that stopped the read and not
        // the destructor.
        EXPECT_TRUE(endless.stopped());
    }
}

TEST(PrefetchStop, ARecordReadBeforeTheQuestionWasGivenUpIsNotHandedOut) {
    ScratchDir dir;
    const std::string path = dir.write("part.stl", "abc");
    LaunchPrefetch prefetch;
    prefetch.start(path, CountedRead().read());
    std::stop_source question;
    question.request_stop();
    // The read ends by itself here, so the refusal comes from the question's token alone.
    const auto taken = prefetch.take(path, question.get_token());
    ASSERT_TRUE(taken.has_value());
    ASSERT_FALSE(taken->has_value());
    EXPECT_EQ(taken->error(), texts::LOAD_REPLACED);
    EXPECT_FALSE(prefetch.take(path, {}).has_value()) << "and it is gone";
}

TEST(PrefetchStop, ALeftOverReadIsStoppedWhenThePrefetchGoes) {
    ScratchDir dir;
    EndlessRead endless;
    {
        // The inner scope destroys the prefetch before the check, while the object its read refers
        // to lives on. The destructor must stop the read and wait for it, or the check could come
        // too early.
        LaunchPrefetch prefetch;
        prefetch.start(dir.write("part.stl", "abc"), endless.read());
        endless.wait_until_started();
    }
    EXPECT_TRUE(endless.stopped());
}

// The launch command with a read ahead: the answer is the file as it is when the page asks.
class PrefetchCommand : public ::testing::Test {
  protected:
    ScratchDir dir;
    test::FakeShell shell;
    std::string path = dir.write("part.stl", "abc");
    std::unique_ptr<LaunchArg> launch;
    std::unique_ptr<CommandContext> context;

    // Builds a new launch argument, context and prefetch each time, so a test can deliver the
    // launch model again after an earlier round has used it up.
    void start(ReadModel read) {
        launch = std::make_unique<LaunchArg>(path);
        context = std::make_unique<CommandContext>(*launch, shell);
        context->launch_prefetch = std::make_shared<LaunchPrefetch>();
        context->launch_prefetch->start(path, std::move(read));
    }

    // The page's question, then the same question again, which has nothing left to show.
    std::optional<CommandResult> ask(std::stop_token stop = {}) {
        // Stays empty if the callback is never called, which the tests tell apart from a null
        // answer. It is read right after the dispatch, so the callback has to have run by then.
        std::optional<CommandResult> answer;
        dispatch(
            GET_LAUNCH_MODEL, Json::object(), *context,
            [&](CommandResult result) { answer = std::move(result); }, std::move(stop));
        std::optional<CommandResult> again;
        // Asked without the stop token, so a null here means the launch model is used up, even
        // when the first question was cancelled.
        dispatch(GET_LAUNCH_MODEL, Json::object(), *context,
                 [&](CommandResult result) { again = std::move(result); });
        EXPECT_TRUE(again && again->has_value() && (*again)->is_null()) << "delivered once";
        return answer;
    }
};

TEST_F(PrefetchCommand, TheLaunchModelIsTheFileAsItIsWhenAsked) {
    struct Case {
        const char* what;
        std::function<void()> between;
        std::optional<std::string> data;  // nothing: the answer is null
    };
    const Case cases[] = {
        {"unchanged: the record read ahead", [] {}, "from the read ahead"},
        {"changed: read again", [&] { dir.write("part.stl", "abcdef"); }, "YWJjZGVm"},
        {"removed: no launch model", [&] { std::filesystem::remove(path); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The round before may have changed or removed the file, so each one writes it anew before
        // the read ahead starts.
        dir.write("part.stl", "abc");
        start(CountedRead().read());
        c.between();
        const auto answer = ask();
        ASSERT_TRUE(answer && answer->has_value()) << (answer ? answer->error() : "no answer");
        if (!c.data)
            EXPECT_TRUE((*answer)->is_null());
        else
            EXPECT_EQ((**answer)["data"], *c.data);
    }
}

TEST_F(PrefetchCommand, ALaunchFileGoneLetsGoOfItsReadAhead) {
    EndlessRead endless;
    start(endless.read());
    endless.wait_until_started();
    // Removed only once the read is running, so the command meets a read that would never end by
    // itself. Waiting for it without a stop would hang the test.
    std::filesystem::remove(path);
    const auto answer = ask();
    ASSERT_TRUE(answer && answer->has_value());
    EXPECT_TRUE((*answer)->is_null());
    // The context still holds the prefetch at this point, so the read was ended by the command and
    // not by the fixture being torn down.
    EXPECT_TRUE(endless.stopped());
}

TEST_F(PrefetchCommand, ACancelledQuestionStopsTheReadAhead) {
    EndlessRead endless;
    start(endless.read());
    endless.wait_until_started();
    std::stop_source question;
    // Stopped before the command is sent, so the token has to reach the take through the dispatch.
    question.request_stop();
    const auto answer = ask(question.get_token());
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->has_value());
    // The command passes the replaced text on as its error and does not turn it into a null answer
    // or a new read.
    EXPECT_EQ(answer->error(), texts::LOAD_REPLACED);
    EXPECT_TRUE(endless.stopped());
}

}  // namespace
}  // namespace vorn
