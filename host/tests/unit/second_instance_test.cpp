#include "second_instance.h"

#include <gtest/gtest.h>

#include "commands.h"
#include "test_support.h"

namespace vorn {
namespace {

using test::ScratchDir;

TEST(SecondInstance, RaisesFirstThenEmitsTheFirstModelFile) {
    ScratchDir dir;
    const std::string part = dir.write("Part.STL", "solid");
    const std::string other = dir.write("other.obj", "v");
    const std::string notes = dir.write("notes.txt", "hello");
    const std::string quoted = dir.write("say \"hi\"\\.stl", "solid");
    const std::string program = "/usr/bin/vorn-3d-viewer";
    dir.write("rel.ply", "ply");
    test::InDirectory here(dir.path());

    struct Case {
        std::string_view what;
        std::vector<std::string> args;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"no arguments", {program}, {"raise"}},
        {"an empty list", {}, {"raise"}},
        {"notes.txt", {program, notes}, {"raise"}},
        {"missing model file", {program, dir / "gone.stl"}, {"raise"}},
        {"two files: the first",
         {program, part, other},
         {"raise", "emit open-file \"" + part + "\""}},
        {"relative path sent as it is",
         {program, "rel.ply"},
         {"raise", "emit open-file \"rel.ply\""}},
        {"quotes and backslashes are escaped",
         {program, quoted},
         {"raise", "emit open-file " + Json(quoted).dump()}},
    };
    for (const Case& c : cases) {
        test::FakeShell shell;
        on_second_instance(c.args, "/somewhere/else", shell);
        EXPECT_EQ(shell.log, c.log) << c.what;
    }
}

TEST(SecondInstance, WithoutAWindowTheFileIsStillSent) {
    ScratchDir dir;
    const std::string part = dir.write("part.glb", "glTF");
    test::FakeShell shell;
    shell.has_window = false;
    on_second_instance(std::vector<std::string>{"viewer", part}, "/", shell);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"raise", "emit open-file \"" + part + "\""}));
}

TEST(SecondInstance, PathThatIsNotUtf8StillGivesValidJson) {
    ScratchDir dir;
    const std::string part = dir.write("bad\xff.stl", "solid");
    test::FakeShell shell;
    on_second_instance(std::vector<std::string>{"viewer", part}, "/", shell);
    ASSERT_EQ(shell.log.size(), 2u);
    const std::string payload = shell.log[1].substr(std::string("emit open-file ").size());
    ASSERT_TRUE(Json::accept(payload)) << payload;
    EXPECT_EQ(Json::parse(payload), Json((dir / "bad") + "\xEF\xBF\xBD.stl"));
}

}  // namespace
}  // namespace vorn
