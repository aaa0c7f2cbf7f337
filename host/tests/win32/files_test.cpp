// Reading files on Windows: names in any script, the system's error texts, files that another
// program holds.
#include <windows.h>

#include "model_file.h"
#include "read_file.h"
#include "test_support.h"

namespace vorn {
namespace {

using test::ScratchDir;

TEST(WindowsFiles, NamesInAnyScriptAreFoundAndRead) {
    ScratchDir dir;
    const std::string_view names[] = {
        "модель.stl", "模型.obj", "🙂 smile.ply", "Ünïcödé folder/part.3mf", "MIXED Case.GLB",
    };
    for (const std::string_view name : names) {
        const std::string path = dir.write(name, "solid x");
        EXPECT_TRUE(is_supported_model_path(path)) << path;
        EXPECT_TRUE(is_existing_file(path)) << path;
        const auto model = build_model_file(path);
        ASSERT_TRUE(model.has_value()) << path << ": " << model.error();
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
        // kept; "Ünïcödé folder/part.3mf" leaves "part.3mf".
        const std::string_view last = name.substr(name.find_last_of('/') + 1);
        EXPECT_EQ(model->file_name, last);
        // The path is reported exactly as it was passed in, not made absolute or normalised; the
        // relative paths below rely on the same rule.
        EXPECT_EQ(model->file_path, path);
        EXPECT_EQ(test::base64_decode(model->data), "solid x");
    }
    // Relative, with either separator, against the working directory.
    test::InDirectory here(dir.path());
    for (const std::string_view path : {"Ünïcödé folder/part.3mf", "Ünïcödé folder\\part.3mf"}) {
        EXPECT_TRUE(is_existing_file(path)) << path;
        const auto model = build_model_file(path);
        ASSERT_TRUE(model.has_value()) << path;
        EXPECT_EQ(model->file_name, "part.3mf");
        EXPECT_EQ(model->file_path, path);
    }
}

TEST(WindowsFiles, FoldersAndMissingEntriesAreNoFiles) {
    ScratchDir dir;
    const std::string folder = dir.make_dir("каталог.stl");
    const std::string file = dir.write("part.stl", "x");
    const std::string cases[] = {
        folder, folder + "\\", dir / "missing.stl", file + "\\", dir / "missing\\part.stl",
        "",     "\\\\?\\"};
    for (const std::string& path : cases) EXPECT_FALSE(is_existing_file(path)) << path;
}

// "<message> (os error N)": the system's message, on one line, and the code.
void expect_system_error(const std::string& text, int code, std::string_view what) {
    // For ERROR_FILE_NOT_FOUND, which is 2, the text has to end in " (os error 2)".
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    // A failed ASSERT leaves only this helper, so the caller's loop goes on with its next case. It
    // also protects the subtraction below, which would wrap on a text shorter than the suffix.
    ASSERT_TRUE(text.ends_with(suffix)) << what << ": " << text;
    const std::string message = text.substr(0, text.size() - suffix.size());
    EXPECT_FALSE(message.empty()) << what;
    EXPECT_NE(message, "Unknown error") << what << ": the system has no text for " << code;
    // Windows ends its system messages with a line break, which has to be gone before the code is
    // appended.
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << what << ": " << text;
}

TEST(WindowsFiles, ReadErrorsAreTheSystemsMessages) {
    ScratchDir dir;
    const std::string folder = dir.make_dir("cube.stl");
    struct Case {
        std::string path;
        int code;
    };
    // The first and last case differ in what is missing: the file alone gives
    // ERROR_FILE_NOT_FOUND, a missing folder on the way to it gives ERROR_PATH_NOT_FOUND.
    const Case cases[] = {
        {dir / "missing.stl", ERROR_FILE_NOT_FOUND},
        {folder, ERROR_ACCESS_DENIED},  // a folder cannot be opened as a file
        {dir / "missing\\part.stl", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const auto model = build_model_file(c.path);
        ASSERT_FALSE(model.has_value()) << c.path;
        expect_system_error(model.error(), c.code, c.path);
    }
}

TEST(WindowsFiles, AFileHeldWithoutSharingIsTheSharingViolation) {
    ScratchDir dir;
    const std::string path = dir.write("locked.stl", "solid x");
    // A share mode of 0 makes Windows refuse every other open for reading or writing until this
    // handle is closed.
    const HANDLE held = CreateFileW(native_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(is_existing_file(path));  // the attributes stay readable
    const auto locked = build_model_file(path);
    // Closed before the assertions, because a failing ASSERT returns from the test at once and
    // would leave the file locked.
    CloseHandle(held);
    ASSERT_FALSE(locked.has_value());
    expect_system_error(locked.error(), ERROR_SHARING_VIOLATION, "held");

    // The same path now succeeds, which shows that the held handle alone caused the failure.
    const auto released = build_model_file(path);
    ASSERT_TRUE(released.has_value()) << released.error();
    EXPECT_EQ(test::base64_decode(released->data), "solid x");
}

TEST(WindowsFiles, AFileOthersWriteMeanwhileIsStillRead) {
    ScratchDir dir;
    const std::string path = dir.write("open.stl", "solid x");
    // Opened for writing by another handle that shares reading, as an editor keeps a file.
    const HANDLE writer =
        CreateFileW(native_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // Windows also checks a new open's share mode against the access already granted, so this read
    // works only if the reader itself shares writing; otherwise it would end in a sharing
    // violation.
    const auto model = build_model_file(path);
    CloseHandle(writer);
    ASSERT_TRUE(model.has_value()) << model.error();
    EXPECT_EQ(test::base64_decode(model->data), "solid x");
}

}  // namespace
}  // namespace vorn
