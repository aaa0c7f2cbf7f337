#include "page_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

const std::string BAD = "/models/bad\xff.stl";
const std::string BAD_TEXT = "/models/bad\xEF\xBF\xBD.stl";

TEST(PagePaths, AUtf8PathIsItsOwnText) {
    PagePaths paths;
    EXPECT_EQ(paths.hand_out("/models/Gear ü.stl"), "/models/Gear ü.stl");
    EXPECT_EQ(paths.path_of("/models/Gear ü.stl"), "/models/Gear ü.stl");
    // A text never handed out is taken as it is.
    EXPECT_EQ(paths.path_of(BAD_TEXT), BAD_TEXT);
}

TEST(PagePaths, APathThatIsNotUtf8IsFoundAgainByItsText) {
    PagePaths paths;
    EXPECT_EQ(paths.hand_out(BAD), BAD_TEXT);
    EXPECT_EQ(paths.path_of(BAD_TEXT), BAD);
    // Other texts, the folder's among them, stay themselves.
    EXPECT_EQ(paths.path_of("/models/bad.stl"), "/models/bad.stl");
}

// Two paths with the same text: the text names the one handed out last, as the page last heard.
TEST(PagePaths, ATextNamesThePathLastHandedOutAsIt) {
    const std::string other_bad = "/models/bad\xfe.stl";
    PagePaths paths;
    EXPECT_EQ(paths.hand_out(BAD), BAD_TEXT);
    EXPECT_EQ(paths.hand_out(other_bad), BAD_TEXT);
    EXPECT_EQ(paths.path_of(BAD_TEXT), other_bad);
    // A file whose name really holds U+FFFD takes its text back.
    EXPECT_EQ(paths.hand_out(BAD_TEXT), BAD_TEXT);
    EXPECT_EQ(paths.path_of(BAD_TEXT), BAD_TEXT);
    EXPECT_EQ(paths.hand_out(BAD), BAD_TEXT);
    EXPECT_EQ(paths.path_of(BAD_TEXT), BAD);
}

}  // namespace
}  // namespace vorn
