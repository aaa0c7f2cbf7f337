/*
 * Checks how a launch turns its arguments into one model path and hands that path on. The first
 * two tests run tables of argument lists, with the program name at index 0, against a scratch
 * folder: one expects the path picked, the other the sentence that explains why nothing was
 * opened. The remaining tests cover the holder of the path, which passes it to a callback under a
 * lock. The first callback receives the path, later ones an empty optional, and a callback that
 * throws leaves the holder answering with an error.
 */
#include "launch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "test_support.h"

namespace vorn {
namespace {

using test::ScratchDir;

TEST(FindModelArgument, PicksTheFirstExistingSupportedFile) {
    ScratchDir dir;
    const std::string part = dir.write("part.stl", "solid");
    // Where the file system ignores case, this is the same file as part.stl. The cases still hold,
    // because the result is compared as path text and both names exist.
    const std::string upper = dir.write("PART.STL", "solid");
    const std::string second = dir.write("second.obj", "v 0 0 0");
    const std::string notes = dir.write("notes.txt", "hello");
    const std::string bracket = dir.make_dir("bracket.3mf");
    const std::string missing = dir / "missing.stl";
    // A search that began at index 0 would return this path and fail the case that passes the
    // program alone.
    const std::string program =
        dir.write("vorn-3d-viewer.stl", "");  // the program path passes both tests
    dir.write("rel.ply", "ply");
    // The case with the bare name rel.ply needs this working directory, since the file is looked
    // up relative to it.
    test::InDirectory here(dir.path());

    struct Case {
        std::string_view what;
        std::vector<std::string> args;
        std::optional<std::string> expected;
    };
    // In "missing then existing", index 0 is passed over, missing.stl fails the existence test and
    // part.stl is returned, so an unusable argument does not end the search.
    const Case cases[] = {
        {"no arguments at all", {}, std::nullopt},
        {"only the program", {program}, std::nullopt},
        {"notes then part", {program, notes, part}, part},
        {"two model files", {program, part, second}, part},
        {"upper-case extension", {program, upper}, upper},
        {"directory named like a model is skipped", {program, bracket, second}, second},
        {"missing file is skipped", {program, missing}, std::nullopt},
        {"missing then existing", {program, missing, part}, part},
        {"relative path stays relative", {program, "rel.ply"}, "rel.ply"},
        {"program path repeated is an ordinary argument", {program, program, part}, program},
        {"options are not special", {program, "--help", "-v", part}, part},
    };
    for (const Case& c : cases) EXPECT_EQ(find_model_argument(c.args), c.expected) << c.what;
}

// What the window says of a launch that gave no launch file: each name and why, as the
// terminal hears of a later launch.
TEST(LaunchRefusal, NamesEachArgumentAndWhy) {
    ScratchDir dir;
    dir.write("notes.txt", "hello");
    dir.make_dir("bracket.3mf");
    test::InDirectory here(dir.path());
    // Begins with a blank because it follows the closing quote of the file name.
    const std::string not_a_model =
        " is not a 3D model file (STL, OBJ, 3MF, PLY, GLTF, GLB, AMF, OFF, 3DS, DAE, FBX, WRL, "
        "VRML, 3DM, STEP, STP, IGES, IGS or BREP)";
    struct Case {
        std::string_view what;
        std::vector<std::string> args;
        std::optional<std::string> expected;
    };
    // The program name does not appear in the text. With several arguments the reasons keep the
    // argument order, are joined by "; " and share one full stop at the end.
    const Case cases[] = {
        {"no arguments at all", {}, std::nullopt},
        {"only the program", {"viewer"}, std::nullopt},
        {"an unsupported file",
         {"viewer", "notes.txt"},
         "Nothing was opened: \"notes.txt\"" + not_a_model + "."},
        {"a missing model file",
         {"viewer", "gone.stl"},
         "Nothing was opened: \"gone.stl\" was not found."},
        {"each of several",
         {"viewer", "gone.stl", "bracket.3mf", "notes.txt"},
         "Nothing was opened: \"gone.stl\" was not found; \"bracket.3mf\" is a folder; "
         "\"notes.txt\"" +
             not_a_model + "."},
    };
    for (const Case& c : cases) EXPECT_EQ(launch_refusal(c.args), c.expected) << c.what;
}

TEST(LaunchArg, TakingThePathEmptiesIt) {
    LaunchArg launch(std::string("part.stl"));
    // The outer result tells whether the lock could be used, the inner optional whether a path was
    // still there. The second call must succeed and yet carry no path.
    const auto first = launch.with_taken_path([](std::optional<std::string> path) { return path; });
    const auto second =
        launch.with_taken_path([](std::optional<std::string> path) { return path; });
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, std::optional<std::string>("part.stl"));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, std::nullopt);
}

TEST(LaunchArg, AHolderThatFailsPoisonsTheLock) {
    LaunchArg launch(std::string("part.stl"));
    // The return type is written out because a lambda that only throws would otherwise deduce
    // void.
    EXPECT_THROW(launch.with_taken_path([](std::optional<std::string>) -> int {
        throw std::runtime_error("read failed");
    }),
                 std::runtime_error);
    // Two rounds show that reporting the error does not clear it.
    for (int i = 0; i < 2; ++i) {
        const auto after = launch.with_taken_path([](std::optional<std::string>) { return 1; });
        ASSERT_FALSE(after.has_value());
        EXPECT_EQ(after.error(), "poisoned lock: another task failed inside");
    }
}

TEST(LaunchArg, OnlyOneOfManyThreadsGetsThePath) {
    LaunchArg launch(std::string("part.stl"));
    std::atomic<int> got_path = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Capturing the locals by reference is sound because the threads are joined before the
        // locals go out of scope.
        threads.emplace_back([&] {
            const auto taken = launch.with_taken_path(
                [](std::optional<std::string> path) { return path.has_value(); });
            // A failed lock is tested first, since the bool can be read only from a successful
            // result. One thread should see true and the other seven false.
            if (taken && *taken) ++got_path;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(got_path.load(), 1);
}

}  // namespace
}  // namespace vorn
