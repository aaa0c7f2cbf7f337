// Opening files with their default handler through the real Windows shell: a test file type is
// registered with a handler program of the test's own, which records what it was asked to open.
// The registration goes to the classes root, where Wine's shell looks (it does not read the
// current user's classes).
#include <objbase.h>
#include <windows.h>

#include "../../src/platform/win32/win32_shell.h"
#include "process_support.h"
#include "shell_open.h"
#include "test_support.h"

namespace vorn {
namespace {

using test::ScratchDir;

constexpr const wchar_t* TYPE_KEY = L".vornopentest";
constexpr const wchar_t* PROGRAM_KEY = L"VornOpenTest.Document";

bool set_value(const wchar_t* key, const std::wstring& value) {
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key, nullptr, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

class ShellOpenOnWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        // As on every thread that calls the shell.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        const std::wstring handler = (test::own_folder() / L"open_handler_probe.exe").wstring();
        const std::wstring command =
            L"\"" + handler + L"\" \"" + native_path(record).wstring() + L"\" \"%1\"";
        ASSERT_TRUE(set_value(TYPE_KEY, L"VornOpenTest.Document"));
        ASSERT_TRUE(set_value((std::wstring(PROGRAM_KEY) + L"\\shell\\open\\command").c_str(),
                              command));
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, TYPE_KEY);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, PROGRAM_KEY);
        CoUninitialize();
    }

    ScratchDir dir;
    std::string record = dir / "opened.txt";
    win32::Win32Shell shell;
};

TEST_F(ShellOpenOnWindows, ARegisteredTypeReachesItsHandler) {
    const std::string file = dir.write("models/Модель.vornopentest", "x");
    test::InDirectory here(dir.path());
    struct Case {
        std::string_view what;
        std::string target;
    };
    const Case cases[] = {
        {"absolute path", file},
        {"relative path", "models/Модель.vornopentest"},
        {"unnormalised relative path", "models\\..\\models\\.\\Модель.vornopentest"},
    };
    std::size_t opened = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(shell_open(shell, c.target)) << c.what;
        const auto lines = test::wait_for_lines(native_path(record), ++opened);
        ASSERT_EQ(lines.size(), opened) << c.what;
        // The handler is given the file, in whatever form the shell passes it on.
        EXPECT_TRUE(std::filesystem::equivalent(native_path(lines.back()), native_path(file)))
            << c.what << ": " << lines.back();
    }
}

TEST_F(ShellOpenOnWindows, RefusedTargetsAreFailures) {
    dir.write("notes.vornunknowntype", "x");
    test::InDirectory here(dir.path());
    const std::string cases[] = {
        "notes.vornunknowntype",          // no handler for the type
        "missing.vornopentest",           // no such file
        std::string("a\0b.vornopentest", 16),  // a NUL
    };
    for (const std::string& target : cases) EXPECT_FALSE(shell_open(shell, target)) << target;
    EXPECT_TRUE(test::read_lines(native_path(record)).empty());
}

}  // namespace
}  // namespace vorn
