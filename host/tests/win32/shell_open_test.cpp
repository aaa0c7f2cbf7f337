// Opening files with their default handler through the real Windows shell: a test file type is
// registered with a handler program of the test's own, which records what it was asked to open.
// The registration goes to the classes root, where Wine's shell looks (it does not read the
// current user's classes).
#include "shell_open.h"

#include <objbase.h>
#include <windows.h>

#include "../../src/platform/win32/win32_shell.h"
#include "process_support.h"
#include "test_support.h"

namespace vorn {
namespace {

using test::ScratchDir;

bool set_value(const std::wstring& key, const std::wstring& value) {
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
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
        ASSERT_TRUE(set_value(type_key, program_key));
        ASSERT_TRUE(set_value(program_key + L"\\shell\\open\\command", command));
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, type_key.c_str());
        RegDeleteTreeW(HKEY_CLASSES_ROOT, program_key.c_str());
        CoUninitialize();
    }

    // A file type of this test process's own, since tests run side by side.
    std::string extension = ".vorntest" + std::to_string(GetCurrentProcessId());
    std::wstring type_key = native_path(extension).wstring();
    std::wstring program_key = L"VornOpenTest" + type_key;

    ScratchDir dir;
    std::string record = dir / "opened.txt";
    win32::Win32Shell shell;
};

TEST_F(ShellOpenOnWindows, ARegisteredTypeReachesItsHandler) {
    const std::string file = dir.write("models/Модель" + extension, "x");
    test::InDirectory here(dir.path());
    struct Case {
        std::string_view what;
        std::string target;
    };
    const Case cases[] = {
        {"absolute path", file},
        {"relative path", "models/Модель" + extension},
        {"unnormalised relative path", "models\\..\\models\\.\\Модель" + extension},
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
        "notes.vornunknowntype",             // no handler for the type
        "missing" + extension,               // no such file
        std::string("a\0b", 3) + extension,  // a NUL
    };
    for (const std::string& target : cases) EXPECT_FALSE(shell_open(shell, target)) << target;
    EXPECT_TRUE(test::read_lines(native_path(record)).empty());
}

}  // namespace
}  // namespace vorn
