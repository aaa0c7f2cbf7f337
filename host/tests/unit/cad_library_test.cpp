/*
 * Table-driven checks of two lookups: which request paths map to a CAD library file and its
 * content type, and which folders are candidates for holding that library, given the program's own
 * folder.
 */
#include "cad_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

TEST(CadLibrary, TheRouteServesTheLibrarysTwoFilesAndNothingElse) {
    struct Case {
        std::string_view path;
        std::string_view content_type;  // empty: refused
    };
    // Near misses of the two accepted paths: a trailing slash, an extra folder or a missing prefix
    // is enough for a refusal.
    const std::vector<Case> cases{
        {"/occt/occt-import-js.js", "text/javascript"},
        {"/occt/occt-import-js.wasm", "application/wasm"},
        {"/occt/", ""},
        {"/occt/license.occt.txt", ""},
        {"/occt/../index.html", ""},
        {"/occt/occt-import-js.js/", ""},
        {"/occt/sub/occt-import-js.js", ""},
        {"/occt-import-js.js", ""},
        {"/assets/occt/occt-import-js.js", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto file = cad_library_file(c.path);
        EXPECT_EQ(file.has_value(), !c.content_type.empty());
        // EXPECT_EQ does not end the test, so an unexpected refusal still gets here and must not
        // be dereferenced.
        if (file) {
            EXPECT_EQ(file->content_type, c.content_type);
        }
    }
}

TEST(CadLibrary, TheLibraryIsLookedForBesideTheProgramThenUnderItsPrefix) {
    struct Case {
        std::string folder;
        std::vector<std::string> expected;
    };
    // The second candidate replaces the folder's last part: /opt/vorn/bin/ gives
    // /opt/vorn/share/vorn-3d-viewer/occt. A drive root has no parent, hence one candidate.
    const std::vector<Case> cases{
        {"/usr/bin", {"/usr/bin/occt", "/usr/share/vorn-3d-viewer/occt"}},
        {"/opt/vorn/bin/", {"/opt/vorn/bin/occt", "/opt/vorn/share/vorn-3d-viewer/occt"}},
        {"/build/src/platform/gtk",
         {"/build/src/platform/gtk/occt", "/build/src/platform/share/vorn-3d-viewer/occt"}},
        {"/bin", {"/bin/occt", "/share/vorn-3d-viewer/occt"}},
#ifdef _WIN32
        {"C:\\Program Files\\VORN 3D Viewer",
         {"C:\\Program Files\\VORN 3D Viewer/occt",
          "C:\\Program Files\\share/vorn-3d-viewer/occt"}},
        {"C:\\", {"C:\\/occt"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Comparing whole vectors also pins the search order.
        EXPECT_EQ(cad_library_folders(c.folder), c.expected);
    }
}

}  // namespace
}  // namespace vorn
