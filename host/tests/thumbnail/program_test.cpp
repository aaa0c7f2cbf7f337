// The executable as the file manager runs it: exit status, one line on stderr, and a PNG file
// or none at all.
#include <sys/stat.h>
#include <sys/wait.h>

#include "thumbnail_support.h"

namespace vorn::thumb {
namespace {

using test::Scratch;

struct Outcome {
    int status = -1;
    std::string stderr_text;
};

Outcome run(const Scratch& scratch, const std::vector<std::string>& args) {
    std::string command = "'" VORN_THUMBNAILER "'";
    for (const auto& arg : args) command += " '" + arg + "'";
    std::string errors = scratch.path("stderr.txt");
    int status = std::system((command + " 2>'" + errors + "'").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::read_file(errors)};
}

std::string fixture(const std::string& name) {
    return std::string(VORN_THUMB_FIXTURES) + "/" + name;
}

TEST(Program, WritesASquarePngOfTheAskedSize) {
    Scratch scratch;
    std::string out = scratch.path("out.png");
    Outcome r = run(scratch, {fixture("assembly.3mf"), out, "200"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_EQ(r.stderr_text, "");
    std::string png = test::read_file(out);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(png[at])) << 24 |
               std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 200u);
    EXPECT_EQ(be32(20), 200u);
    EXPECT_EQ(png[25], 6) << "RGBA";
    struct stat info{};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(Program, BadInputExitsNonZeroWithOneLineAndWritesNothing) {
    Scratch scratch;
    const std::vector<std::vector<std::string>> cases = {
        {scratch.file("garbage.3mf", std::string(100, 'x')), scratch.path("out.png"), "128"},
        {scratch.file("short.stl", "abc"), scratch.path("out.png"), "128"},
        {scratch.path("missing.glb"), scratch.path("out.png"), "128"},
        {fixture("box.obj"), scratch.path("out.png"), "huge"},
        {fixture("box.obj"), scratch.path("out.png"), "0"},
        {fixture("box.obj"), scratch.path("no-such-folder/out.png"), "128"},
        {fixture("box.obj"), scratch.path("out.png")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        Outcome r = run(scratch, args);
        EXPECT_NE(r.status, 0);
        ASSERT_FALSE(r.stderr_text.empty());
        EXPECT_EQ(r.stderr_text.find('\n'), r.stderr_text.size() - 1) << r.stderr_text;
        EXPECT_EQ(r.stderr_text.rfind("vorn-3d-thumbnailer: ", 0), 0u) << r.stderr_text;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.dir())) {
            std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find("out.png"), std::string::npos) << "left behind: " << name;
        }
    }
}

}  // namespace
}  // namespace vorn::thumb
