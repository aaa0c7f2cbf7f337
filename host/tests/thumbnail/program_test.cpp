// The executable as the file manager runs it: exit status, one line on stderr, and a PNG file
// or none at all.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "model_formats.h"
#include "png_codec.h"
#include "thumbnail_support.h"

namespace vorn::thumb {
namespace {

using test::Scratch;

// What one run left behind. A status of -1 means that the command did not exit by itself, so it
// matches no expected code.
struct Outcome {
    int status = -1;
    std::string stderr_text;
    std::string stdout_text;
};

// Goes through the shell so that both streams can be sent to files. The single quotes let names
// contain spaces, but an argument must not contain a single quote itself.
Outcome run(const Scratch& scratch, const std::vector<std::string>& args) {
    // A thumbnailer that waits forever is a failure of the test, not a test that never ends.
    std::string command = std::string("timeout 60 '") + test::thumbnailer() + "'";
    for (const auto& arg : args) command += " '" + arg + "'";
    std::string errors = scratch.path("stderr.txt"), output = scratch.path("stdout.txt");
    // Each run truncates both files, so a Scratch used for several runs never shows text from the
    // run before.
    int status = std::system((command + " 2>'" + errors + "' >'" + output + "'").c_str());
    // `timeout` exits with 124 when the minute is up, which a test expecting 0 or 1 reports as a
    // wrong status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::read_file(errors),
            test::read_file(output)};
}

std::string fixture(const std::string& name) {
    return std::string(test::fixtures_dir()) + "/" + name;
}

TEST(Program, WritesASquarePngOfTheAskedSize) {
    Scratch scratch;
    std::string out = scratch.path("out.png");
    Outcome r = run(scratch, {fixture("assembly.3mf"), out, "200"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_EQ(r.stderr_text, "");
    std::string png = test::read_file(out);
    // The header fields are read by offset below, so a short file has to stop the test here.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // PNG stores its numbers with the high byte first. The cast to std::uint8_t matters: 200 is
    // 0xC8, which a signed char would widen to a negative number and so spoil the higher bytes.
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(png[at])) << 24 |
               std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
    };
    // Width and height follow the 8 bytes of signature and the 8 bytes of the first chunk's length
    // and type, at offsets 16 and 20.
    EXPECT_EQ(be32(16), 200u);
    EXPECT_EQ(be32(20), 200u);
    EXPECT_EQ(png[25], 6) << "RGBA";
    struct stat info{};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    // The mask drops the file type bits. A file left with the 0600 that mkstemp gives would fail
    // here, as other users could not read it.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A Draco mesh and point clouds, drawn by the program in their own colours.
TEST(Program, DrawsCompressedMeshesAndCloudsInTheirColours) {
    struct Case {
        const char* file;
        std::uint32_t colour;  // shown somewhere in the picture, at full strength for points
        bool lit;              // a face, shaded: the colour's hue rather than its exact value
    };
    // cloud.ply stands here twice, once for each of its colours, so that both have to be present
    // in the picture.
    const Case cases[] = {
        {"box-draco.glb", 0x28c83c, true}, {"box-meshopt.glb", 0xf09614, true},
        {"cloud.ply", 0xff0000, false},    {"cloud.ply", 0x0000ff, false},
        {"cloud.glb", 0xffff00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Scratch scratch;
        std::string out = scratch.path("out.png");
        Outcome r = run(scratch, {fixture(c.file), out, "128"});
        ASSERT_EQ(r.status, 0) << r.stderr_text;
        EXPECT_EQ(r.stderr_text, "");
        auto image = decode_png(test::read_file(out), 4096);
        ASSERT_TRUE(image);
        int matching = 0;
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                const std::uint8_t* p = image->pixel(x, y);
                int want[3] = {int(c.colour >> 16), int((c.colour >> 8) & 0xff),
                               int(c.colour & 0xff)};
                // Pixels that are partly transparent lie on an edge and prove nothing about the
                // colour.
                if (p[3] != 255) continue;
                // A lit face is compared by ratio, multiplied out against green, so green must not
                // be 0 in the wanted colour. For 40,200,60 a half-lit 20,100,30 gives 20*200 -
                // 40*100 = 0 and matches; a grey 100,100,100 gives 16000, far over the allowed
                // 3060.
                bool same = true;
                for (int k = 0; k < 3; ++k) {
                    // Lit faces keep the order of their channels: the brightest stays brightest.
                    same = same && (c.lit ? std::abs(p[k] * want[1] - want[k] * p[1]) <= 12 * 255
                                          : p[k] == want[k]);
                }
                matching += same;
            }
        }
        // The meshes have to show their hue on a tenth of the picture, 1638 pixels; for points ten
        // exact pixels are enough.
        EXPECT_GE(matching, c.lit ? 128 * 128 / 10 : 10);
    }
}

// OpenCASCADE's own notes on what it reads, and on what it cannot, never reach the file
// manager's log: a CAD file read or refused prints nothing but the one line of a refusal.
TEST(Program, CadFilesReadOrRefusedPrintNothingOfTheLibrary) {
    if (!model_format_of("model.step")->thumbnail) GTEST_SKIP() << "built without the CAD reader";
    Scratch scratch;
    const std::string assembly = test::read_file(fixture("two-blocks.step"));
    // The flag says whether a picture is expected. The refused ones are a real file cut in half,
    // plain words, and a header followed by a version line that the reader does not take.
    const std::pair<std::string, bool> cases[] = {
        {fixture("two-blocks.step"), true},
        {fixture("box.igs"), true},
        {fixture("box.brep"), true},
        {scratch.file("half.step", assembly.substr(0, assembly.size() / 2)), false},
        {scratch.file("words.igs", "not an IGES file\n"), false},
        {scratch.file("old.brep", "DBRep_DrawableShape\n\nCASCADE Topology V9\n"), false},
    };
    for (const auto& [input, drawn] : cases) {
        SCOPED_TRACE(input);
        std::string out = scratch.path("out.png");
        // All cases share one output path, so the picture of an earlier success has to go before
        // its absence can mean anything.
        std::filesystem::remove(out);
        Outcome r = run(scratch, {input, out, "128"});
        EXPECT_EQ(r.stdout_text, "");
        if (drawn) {
            EXPECT_EQ(r.status, 0) << r.stderr_text;
            EXPECT_EQ(r.stderr_text, "");
            EXPECT_TRUE(std::filesystem::exists(out));
        } else {
            EXPECT_EQ(r.status, 1);
            // True when the first line break is also the last character. An empty text would pass
            // as well, because npos equals 0 - 1 in unsigned arithmetic; the search for "damaged"
            // below rules that out.
            EXPECT_EQ(r.stderr_text.find('\n'), r.stderr_text.size() - 1) << r.stderr_text;
            EXPECT_NE(r.stderr_text.find("damaged"), std::string::npos) << r.stderr_text;
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

TEST(Program, BadInputExitsNonZeroWithOneLineAndWritesNothing) {
    Scratch scratch;
    // Covers each stage that can fail: unreadable content, a file that is not there, a size that
    // is no number or out of range, an output folder that does not exist, and a missing argument.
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
        // Needed before the one-line check, which an empty text would satisfy.
        ASSERT_FALSE(r.stderr_text.empty());
        EXPECT_EQ(r.stderr_text.find('\n'), r.stderr_text.size() - 1) << r.stderr_text;
        // rfind from position 0 can match at the very start and nowhere else, so this asks for a
        // prefix.
        EXPECT_EQ(r.stderr_text.rfind("vorn-3d-thumbnailer: ", 0), 0u) << r.stderr_text;
        // Scans the folder instead of testing out.png alone, so that a temporary file such as
        // out.png.tmp is noticed too. The captured stdout.txt does not contain "out.png" and does
        // not disturb the check.
        for (const auto& entry : std::filesystem::directory_iterator(scratch.dir())) {
            std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find("out.png"), std::string::npos) << "left behind: " << name;
        }
    }
}

// Paths that name something other than a regular file, each with the word its refusal uses.
TEST(Program, PathsThatAreNotFilesAreRefusedAtOnce) {
    Scratch scratch;
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A program
    // that opened it that way would hang until `timeout` ended it.
    const std::string fifo = scratch.path("pipe.stl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string fifo_package = scratch.path("pipe.3mf");
    ASSERT_EQ(::mkfifo(fifo_package.c_str(), 0644), 0);
    const std::string folder = scratch.path("folder.obj");
    std::filesystem::create_directory(folder);
    const std::string socket_path = scratch.path("socket.ply");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address has a fixed array for the path. Strictly smaller leaves room for the terminating
    // zero that strcpy writes.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    // Binding is what creates the socket file; nothing has to listen on it for the path to name a
    // socket.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string link_target;  // a link named `name` to this, or the path itself when empty
        std::string name;
        std::string says;
    };
    // The links check that the kind reported is that of the target and not of the link. /dev/zero
    // has no end, so reading it whole would never finish.
    const Case cases[] = {
        {"", fifo, "a named pipe"},
        {"", fifo_package, "a named pipe"},
        {"", folder, "a folder"},
        {"", socket_path, "a socket"},
        {"/dev/zero", "zero.stl", "a device"},
        {"/dev/zero", "zero.3mf", "a device"},
        {"/dev/zero", "zero.glb", "a device"},
        {"/dev/tty", "terminal.obj", "a device"},
        {fifo, "link-to-pipe.gltf", "a named pipe"},
    };
    for (const Case& c : cases) {
        // Without a link target `name` is already a full path; otherwise it is a bare name that
        // still has to be placed in the scratch folder.
        std::string input = c.name;
        if (!c.link_target.empty()) {
            input = scratch.path(c.name);
            ASSERT_EQ(::symlink(c.link_target.c_str(), input.c_str()), 0);
        }
        SCOPED_TRACE(input);
        Outcome r = run(scratch, {input, scratch.path("out.png"), "64"});
        EXPECT_EQ(r.status, 1) << r.stderr_text;
        EXPECT_NE(r.stderr_text.find("the path names " + c.says + ", not a regular file"),
                  std::string::npos)
            << r.stderr_text;
        EXPECT_FALSE(std::filesystem::exists(scratch.path("out.png")));
    }
    ::close(listening);
}

// File managers log what a thumbnailer writes: a name or a reference of any length is quoted by
// its beginning and its end.
TEST(Program, LongNamesAndReferencesAreQuotedShort) {
    Scratch scratch;
    const std::string gltf = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":")" +
                             std::string(1 << 20, 'x') + R"(.bin"}]})";
    // Each folder name stays below the usual limit of 255 bytes for one name, but together they
    // make 401 characters, more than the whole message may have.
    std::string folder = scratch.path(std::string(200, 'd'));
    std::filesystem::create_directory(folder);
    folder += "/" + std::string(200, 'e');
    std::filesystem::create_directory(folder);
    const std::vector<std::string> inputs = {
        scratch.file("external.gltf", gltf),
        folder + "/missing.stl",
        scratch.file(std::string(240, 'n') + ".ply", "ply\nformat ascii 1.0\nend_header\n"),
    };
    for (const std::string& input : inputs) {
        // The trace shows the last 20 characters, which keeps the test's own log short as well.
        SCOPED_TRACE(input.substr(input.size() - 20));
        Outcome r = run(scratch, {input, scratch.path("out.png"), "64"});
        EXPECT_EQ(r.status, 1);
        // The first two inputs cannot be quoted whole within this bound: one reference is over a
        // million characters long, and the other path has more than 400 in its folders alone.
        EXPECT_LT(r.stderr_text.size(), 400u) << r.stderr_text;
        EXPECT_EQ(r.stderr_text.find('\n'), r.stderr_text.size() - 1) << r.stderr_text;
    }
}

}  // namespace
}  // namespace vorn::thumb
