/*
 * Checks the way from a path to the model data that is passed on: the extension test, the
 * existence test, the Base64 encoder and build_model_file, which reads a file and returns its
 * name, path and encoded content or an error text. Paths go in as raw bytes and are not
 * normalised, while names and paths come out as valid UTF-8. Expected error texts follow the
 * platform, so some tables and tests are chosen by the preprocessor. Tests of permissions run
 * their check without root rights and are skipped where those cannot be given up.
 */
#include "model_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "base64.h"
#include "test_support.h"

namespace vorn {
namespace {

using test::ScratchDir;

// Views the characters as bytes without copying them. The length comes from the view, so zero
// bytes inside the text are encoded too.
std::string b64(std::string_view bytes) {
    return base64_encode(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

TEST(SupportedModelPath, ExtensionsAreTheFormatTablesInItsOrder) {
    const std::vector<std::string> table = test::table_extensions();
    ASSERT_FALSE(table.empty());
    // Compares whole lists, so a missing, extra or reordered extension fails here.
    EXPECT_EQ(std::vector<std::string>(MODEL_EXTENSIONS.begin(), MODEL_EXTENSIONS.end()), table);
    for (const std::string& extension : table) {
        std::string upper = extension;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(is_supported_model_path("part." + extension)) << extension;
        EXPECT_TRUE(is_supported_model_path("PART." + upper)) << upper;
        EXPECT_FALSE(is_supported_model_path(extension)) << extension << " without a dot";
    }
}

TEST(SupportedModelPath, FollowsTheExtensionTable) {
    struct Case {
        std::string_view path;
        bool supported;
    };
    const Case cases[] = {
        {"model.stl", true},
        {"model.STL", true},
        {"MODEL.GlTf", true},
        {"x.3MF", true},
        {"part.obj", true},
        {"part.ply", true},
        {"scene.glb", true},
        {"scene.gltf", true},
        {".stl", true},  // only the end of the text counts
        {"/home/u/models.d/part.Obj", true},
        {"C:\\Models\\Part.STL", true},
        {"model.stl.bak", false},
        {"model.st", false},
        {"stl", false},  // no dot
        {"model.dwg", false},
        {"model.stl ", false},  // a trailing blank
        {"model_stl", false},
        {"my.stl/part", false},  // dots in folder names play no part
        {"", false},
        {".", false},
        // Non-ASCII names: full Unicode lower-casing gives the same answers.
        {"ÜBER.STL", true},
        {"模型.Obj", true},
        {"İ.GLB", true},
        {"model.ſtl", false},  // long s stays long s when lower-cased
        {"model.\u017FTL", false},
        {"model.st\u212A", false},  // Kelvin sign lower-cases to k, which no extension ends in
        {"model.stl\u0130", false},
        {"model.ＳＴＬ", false},  // full-width letters lower-case to full-width letters
        {"part\xff.stl", true},   // bytes that are not UTF-8 before the extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_supported_model_path(c.path), c.supported) << "path: " << c.path;
}

TEST(ExistingFile, FilesYesEverythingElseNo) {
    ScratchDir dir;
    const std::string file = dir.write("part.stl", "solid");
    const std::string empty = dir.write("empty.obj", "");
    // A folder with a supported extension, so the refusal has to come from the kind of entry and
    // not from its name.
    const std::string folder = dir.make_dir("cube.stl");
    // Wine cannot make symbolic links; the cases of links then drop out.
    std::error_code no_links;
    // With the error_code overload a failure is recorded instead of thrown. The later steps that
    // involve links all depend on this one result.
    std::filesystem::create_symlink(native_path(file), dir.path() / "link.stl", no_links);
    // The target is not created anywhere in this test, so the link itself exists but leads
    // nowhere.
    if (!no_links)
        std::filesystem::create_symlink(dir.path() / "missing.stl", dir.path() / "broken.stl");
    if (!no_links)
        std::filesystem::create_directory_symlink(native_path(folder),
                                                  dir.path() / "folder-link.stl");
    test::InDirectory here(dir.path());

    struct Case {
        std::string path;
        bool exists;
    };
    // The length of 5 keeps the NUL in the string. A check that cut the path at the NUL would find
    // the real part.stl and wrongly answer yes.
    std::vector<Case> cases = {
        {file, true},
        {empty, true},
        {"part.stl", true},  // relative to the working directory
        {"./part.stl", true},
        {folder, false},
        {"cube.stl", false},
        {dir / "missing.stl", false},
        {"", false},
        {std::string(file) + std::string("\0.stl", 5), false},  // an embedded NUL
        {std::string(5000, 'a') + ".stl", false},               // a name too long for the system
    };
    // Links are judged by what they lead to: a file gives yes, a missing target or a folder gives
    // no.
    if (!no_links) {
        cases.push_back({dir / "link.stl", true});
        cases.push_back({dir / "broken.stl", false});
        cases.push_back({dir / "folder-link.stl", false});
    }
    for (const Case& c : cases) EXPECT_EQ(is_existing_file(c.path), c.exists) << "path: " << c.path;
}

#ifndef _WIN32
TEST(ExistingFile, FileInsideAnUnreadableFolderIsNo) {
    ScratchDir dir;
    const std::string inner = dir.write("locked/part.stl", "solid");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
    // Root passes over permission bits, so the question has to be asked without root rights. The
    // answer comes back as text, or as nothing if the rights could not be dropped.
    const auto answer =
        test::run_unprivileged([&] { return std::string(is_existing_file(inner) ? "yes" : "no"); });
    // Access is restored before the skip below, which returns from the test at once.
    std::filesystem::permissions(dir / "locked", std::filesystem::perms(0755));
    if (!answer) GTEST_SKIP() << "could not give up root";
    EXPECT_EQ(*answer, "no");
}
#endif

TEST(Base64, KnownVectors) {
    // RFC 4648 section 10, and bytes that use the last two characters of the alphabet.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
        {"\xff\xff\xff", "////"},
        {std::string_view("\0\0\0", 3), "AAAA"},
        {std::string_view("\0", 1), "AA=="},
    };
    // For the bytes FB FF the six-bit groups are 62, 63 and 60, which give "+/8", and one "="
    // fills the group of four. The cases with zero bytes carry explicit lengths, since a view made
    // from the literal alone would end at the first zero.
    for (const auto& [bytes, text] : cases) EXPECT_EQ(b64(bytes), text);
}

TEST(Base64, LargeRandomBufferRoundTrips) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937_64 random(20260101);
    // 3 MiB divides by 3, so the three sizes leave remainders 0, 1 and 2 and end in no, two and
    // one "=".
    for (const std::size_t size : {std::size_t{3 * 1024 * 1024}, std::size_t{3 * 1024 * 1024 + 1},
                                   std::size_t{3 * 1024 * 1024 + 2}}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string text = b64(bytes);
        // Each group of up to three bytes becomes four characters: 3145728 bytes give 4194304, and
        // one byte more gives 4194308.
        ASSERT_EQ(text.size(), (size + 2) / 3 * 4);
        // Any character outside the alphabet, a line break included, fails here.
        EXPECT_EQ(text.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(test::base64_decode(text), bytes) << "size " << size;
    }
}

TEST(Base64, StepsJoinSeamlesslyAndAStopGivesNothing) {
    std::mt19937_64 random(20261215);
    // Across the first step boundary (12 MiB of input), with each padding.
    for (const std::size_t size :
         {std::size_t{12 * 1024 * 1024 + 1}, std::size_t{25 * 1024 * 1024}}) {
        // 12 MiB is a multiple of 3, so a step of that length ends on a whole group and puts no
        // "=" in the middle of the text. The 25 MiB buffer runs past two such lengths.
        std::vector<std::byte> bytes(size);
        for (std::byte& b : bytes) b = static_cast<std::byte>(random());
        // A default stop_token has no stop state, so it cannot ask for a stop and the encoding
        // must run to its end.
        const auto text = base64_encode(bytes, std::stop_token());
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, base64_encode(bytes)) << "size " << size;
        const std::string decoded = test::base64_decode(*text);
        // The size is compared first, so memcmp does not read past a decoded text that came out
        // short.
        EXPECT_TRUE(decoded.size() == size && std::memcmp(decoded.data(), bytes.data(), size) == 0)
            << "size " << size;
    }
    std::stop_source stop;
    stop.request_stop();
    // Nine bytes are far less than one step, so the stop has to be noticed even when the input
    // would be finished at once.
    EXPECT_FALSE(base64_encode(std::vector<std::byte>(9), stop.get_token()));
}

TEST(BuildModelFile, AStoppedReadIsReplaced) {
    test::ScratchDir dir;
    // The file exists and can be read, so the error can come only from the stop requested before
    // the call.
    const std::string part = dir.write("part.stl", "abc");
    std::stop_source stop;
    stop.request_stop();
    const auto built = build_model_file(part, stop.get_token());
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "The load was replaced by a newer one.");
}

TEST(BuildModelFile, SmallFilesAndPadding) {
    ScratchDir dir;
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::string_view data;
    };
    // An empty file is a success with empty data, not an error. The eight bytes of "solid x\n"
    // make three groups, the last one short by a byte, hence twelve characters with one "=".
    const Case cases[] = {
        {"empty.stl", "", ""},
        {"one.stl", "a", "YQ=="},
        {"two.stl", "ab", "YWI="},
        {"three.stl", "abc", "YWJj"},
        {"Part.STL", "solid x\n", "c29saWQgeAo="},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, c.bytes);
        const auto model = build_model_file(path);
        ASSERT_TRUE(model.has_value()) << model.error();
        EXPECT_EQ(model->file_name, c.name);
        EXPECT_EQ(model->file_path, path);
        EXPECT_EQ(model->data, c.data);
    }
}

TEST(BuildModelFile, PathsAreKeptAsGiven) {
    ScratchDir dir;
    dir.write("models/bracket.obj", "v 0 0 0\n");
    dir.write("part.ply", "ply\n");
    test::InDirectory here(dir.path());
    struct Case {
        std::string path;
        std::string_view file_name;
    };
    // The name is the last component, while the path comes back character for character. The case
    // through ".." also needs the models folder, which the first write above provides.
    const Case cases[] = {
        {"part.ply", "part.ply"},
        {"./part.ply", "part.ply"},
        {"models/bracket.obj", "bracket.obj"},
        {"models//bracket.obj", "bracket.obj"},
        {"models/../part.ply", "part.ply"},
        {dir / "models/bracket.obj", "bracket.obj"},
    };
    for (const Case& c : cases) {
        const auto model = build_model_file(c.path);
        ASSERT_TRUE(model.has_value()) << c.path << ": " << model.error();
        EXPECT_EQ(model->file_name, c.file_name) << c.path;
        EXPECT_EQ(model->file_path, c.path);  // not made absolute, not normalised
    }
}

#ifndef _WIN32  // Windows paths are UTF-16: no name holds bytes that are not UTF-8
// The name keeps its extension, so the screen still knows the file's type.
TEST(BuildModelFile, InvalidUtf8IsReplacedInTheNameAndThePath) {
    ScratchDir dir;
    // Neither FF nor FE can occur in UTF-8, so each becomes its own replacement character, EF BF
    // BD.
    const std::string path = dir.write("bad\xff\xfe.stl", "solid");
    const auto model = build_model_file(path);
    ASSERT_TRUE(model.has_value()) << model.error();
    EXPECT_EQ(model->file_name, "bad\xEF\xBF\xBD\xEF\xBF\xBD.stl");
    EXPECT_EQ(model->file_path, (dir / "bad") + "\xEF\xBF\xBD\xEF\xBF\xBD.stl");
    // The content arrives although the reported path is altered, so the file must be opened by the
    // original bytes and not by the cleaned text.
    EXPECT_EQ(model->data, "c29saWQ=");
}
#endif

TEST(BuildModelFile, ReadErrorsCarryTheSystemMessage) {
    ScratchDir dir;
    dir.make_dir("cube.stl");
    struct Case {
        std::string path;
        std::string_view error;
    };
#ifdef _WIN32
    // The system's own words, which differ between Windows versions, languages and Wine.
    const std::string missing = os_error_text(2);           // ERROR_FILE_NOT_FOUND
    // Windows tells a missing file (2) from a missing folder on the way to it (3). The table for
    // other systems expects error 2 for both.
    const std::string no_folder = os_error_text(3);         // ERROR_PATH_NOT_FOUND
    const std::string denied = os_error_text(5);            // ERROR_ACCESS_DENIED
    const std::string not_a_disk_file = os_error_text(87);  // ERROR_INVALID_PARAMETER
    const std::string bad_name = os_error_text(123);        // ERROR_INVALID_NAME
    const Case cases[] = {
        {dir / "missing.stl", missing},
        {dir / "cube.stl", denied},
        {dir / "cube.stl/", denied},
        {dir / "missing/part.stl", no_folder},
        {dir / "missing\\part.stl", no_folder},
        {"", no_folder},
        {"NUL", not_a_disk_file},  // devices are refused
        {std::string("a\0b.stl", 7), bad_name},
    };
#else
    // The length of 7 carries the NUL and the text after it into the path, which must be refused
    // rather than shortened to "a". A folder is reported as a folder even though its name looks
    // like a model.
    const Case cases[] = {
        {dir / "missing.stl", "No such file or directory (os error 2)"},
        {dir / "cube.stl", "Is a directory (os error 21)"},
        {dir / "cube.stl/", "Is a directory (os error 21)"},
        {dir / "missing/part.stl", "No such file or directory (os error 2)"},
        {"", "No such file or directory (os error 2)"},
        {"/dev/null", "Invalid argument (os error 22)"},  // devices are refused
        {std::string("a\0b.stl", 7), "Invalid argument (os error 22)"},
    };
#endif
    // The path is printed on failure because several cases share the same error text.
    for (const Case& c : cases) {
        const auto model = build_model_file(c.path);
        ASSERT_FALSE(model.has_value()) << c.path;
        EXPECT_EQ(model.error(), c.error) << c.path;
    }
}

#ifndef _WIN32
TEST(BuildModelFile, UnreadableFileIsPermissionDenied) {
    ScratchDir dir;
    const std::string path = test::write_unreadable(dir, "locked.stl");
    // The model is reduced to a string inside the callable, since run_unprivileged hands back
    // text. If the read succeeded, "read" would come back and fail the comparison below.
    const auto error = test::run_unprivileged([&] {
        const auto model = build_model_file(path);
        return model ? std::string("read") : model.error();
    });
    if (!error) GTEST_SKIP() << "could not give up root";
    EXPECT_EQ(*error, "Permission denied (os error 13)");
}
#endif

TEST(ModelFileName, LastComponentOrModel) {
    // "model" stands in where the path ends in no real name. A final ".." gives it too, so
    // "models/.." is not resolved and does not yield "models". In the surrogate case the three
    // bytes ED A0 80 become three replacement characters.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"part.stl", "part.stl"},
        {"/home/u/Part.STL", "Part.STL"},
        {"models/bracket.obj", "bracket.obj"},
        {"models/bracket.obj/", "bracket.obj"},  // trailing separators do not count
        {"models/bracket.obj//", "bracket.obj"},
        {"models/模型.glb", "模型.glb"},
        {"", "model"},
        {"/", "model"},
        {"//", "model"},
        {"..", "model"},
        {"models/..", "model"},
        {"models/../", "model"},
        {".", "model"},
        {"models/bad\xff.stl", "bad\xEF\xBF\xBD.stl"},
        // An encoded surrogate is not valid UTF-8: each of its bytes is replaced.
        {"models/\xed\xa0\x80.stl", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.stl"},
#ifdef _WIN32
        {"models/bad\\xff.stl", "xff.stl"},  // both slashes separate
        {"E:\\Models\\Part.STL", "Part.STL"},
        {"E:/models/bracket.obj", "bracket.obj"},
        {"E:part.ply", "part.ply"},  // relative to the drive's current folder
        {"E:", "model"},             // a drive or a share is no name
        {"E:\\", "model"},
        {"\\\\server\\share", "model"},
        {"\\\\server\\share\\", "model"},
        {"\\\\server\\share\\part.stl", "part.stl"},
#else
        {"models/bad\\xff.stl", "bad\\xff.stl"},  // a backslash is an ordinary character here
        {"E:part.ply", "E:part.ply"},
#endif
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(model_file_name(path), name) << path;
}

#ifdef __linux__
TEST(BuildModelFile, ProcFilesWithoutASizeAreReadWhole) {
    // /proc files report size 0 but have content: the reader goes on to the end.
    const auto model = build_model_file("/proc/self/status");
    ASSERT_TRUE(model.has_value()) << model.error();
    EXPECT_EQ(model->file_name, "status");
    // Content is found by decoding, as the data field holds Base64. The rest of the text differs
    // between processes, so one field label is checked.
    EXPECT_NE(test::base64_decode(model->data).find("Name:"), std::string::npos);
}
#endif

}  // namespace
}  // namespace vorn
