/*
 * Checks how a reference written in a model becomes a path relative to the model's folder, or a
 * reason to refuse it. Only text is involved: the cases need no files, and links are a matter for
 * the code that opens them.
 */
#include "side_file_path.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vorn {
namespace {

struct Case {
    std::string reference;
    std::variant<std::string, SideFileRefusal> expected;  // the path served, or the refusal
};

class SideFilePath : public ::testing::TestWithParam<Case> {};

// The variant's held type picks the branch, so `std::get` in the second one cannot throw. There
// `*got` is evaluated only when the assertion fails, which is exactly when a path exists.
TEST_P(SideFilePath, ServesOrRefuses) {
    const Case& c = GetParam();
    const auto got = side_file_path(c.reference);
    if (const auto* path = std::get_if<std::string>(&c.expected)) {
        ASSERT_TRUE(got.has_value()) << c.reference;
        EXPECT_EQ(*got, *path);
    } else {
        ASSERT_FALSE(got.has_value()) << c.reference << " gave " << *got;
        EXPECT_EQ(got.error(), std::get<SideFileRefusal>(c.expected)) << c.reference;
    }
}

using enum SideFileRefusal;
// Parts are resolved from left to right: `a/b/../../c/./d.png` climbs back to the folder itself,
// then gives `c/d.png`. `a/..` ends on the folder and is `empty`, while `a/../..` goes one above
// it and is `leaves_folder`. A colon counts as a scheme or drive in `c:t.png`, but not after a
// slash as in `textures/a:b.png`.
INSTANTIATE_TEST_SUITE_P(
    References, SideFilePath,
    ::testing::Values(
        // Ordinary references, as exporters write them.
        Case{"scene.bin", "scene.bin"}, Case{"textures/wood.png", "textures/wood.png"},
        Case{"./scene.bin", "scene.bin"}, Case{"textures//wood.png", "textures/wood.png"},
        Case{"textures\\wood.png", "textures/wood.png"}, Case{"my texture.png", "my texture.png"},
        Case{"a/../scene.bin", "scene.bin"}, Case{"a/b/../../c/./d.png", "c/d.png"},
        Case{"..scene.bin", "..scene.bin"}, Case{"textures/a:b.png", "textures/a:b.png"},
        // Out of the folder.
        Case{"../secret.bin", leaves_folder}, Case{"../../secret.bin", leaves_folder},
        Case{"textures/../../secret.bin", leaves_folder}, Case{"..", leaves_folder},
        Case{"..\\..\\secret.bin", leaves_folder}, Case{"a/../..", leaves_folder},
        // Absolute paths.
        Case{"/etc/passwd", absolute}, Case{"//server/share/x.bin", absolute},
        Case{"\\\\server\\share\\x.bin", absolute}, Case{"\\etc\\passwd", absolute},
        // Schemes and drives.
        Case{"file:///etc/passwd", scheme}, Case{"http://example.com/x.png", scheme},
        Case{"data:application/octet-stream;base64,AAAA", scheme}, Case{"C:\\x\\t.png", scheme},
        Case{"c:t.png", scheme},
        // Nothing to read.
        Case{"", empty}, Case{".", empty}, Case{"a/..", empty}, Case{"./", empty},
        Case{std::string("scene.bin\0.png", 14), invalid}));

}  // namespace
}  // namespace vorn
