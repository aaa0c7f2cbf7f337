/*
 * Checks what a file drop makes available to the page. The first dropped file decides: if it is a
 * model that can be opened, its folder is served under a route holding a token, and the page's
 * references are resolved inside that folder. The tests read through that route, follow what a new
 * drop does to the route of the model shown before, and compare the JSON list that describes the
 * drop.
 */
#include "dropped_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/side_folder.h"
#include "side_files.h"
#include "test_support.h"

namespace vorn {
namespace {

using test::ScratchDir;

// The token source below returns this fixed value, which makes the whole route predictable.
constexpr std::string_view TOKEN = "00112233445566778899aabbccddeeff";
constexpr std::string_view ROUTE = "/.well-known/vorn-side/00112233445566778899aabbccddeeff/";

// <scratch>/secret.bin, and a dropped glTF with its buffer beside it in <scratch>/drop/.
class DroppedFilesTest : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared, so the folder has to come before the
    // files written into it.
    ScratchDir dir;
    std::string gltf = dir.write("drop/scene.gltf", "{}");
    std::string notes = dir.write("drop/notes.txt", "text");
    std::string opened = dir.write("opened/part.obj", "v 0 0 0\n");
    SideFiles side_files{[] { return std::string(TOKEN); }};

    void SetUp() override {
        dir.write("drop/scene.bin", "BUFFER");
        dir.write("secret.bin", "SECRET");
    }

    // Size and time are fixed values, not read from disk, and the list test expects the same 2 and
    // 1000. The name is what follows the last slash.
    static DroppedFile dropped(const std::string& path) {
        return {
            .name = path.substr(path.rfind('/') + 1), .path = path, .size = 2, .modified_ms = 1000};
    }

    // What the page gets for `reference` under the route now served.
    std::string read(std::string_view reference) const {
        // The lookup starts at the token, without the part of the route in front of it.
        auto file = side_files.open(std::string(TOKEN) + "/" + std::string(reference));
        if (!file) return file.error().refused ? "refused" : "missing";
        std::string text(static_cast<std::size_t>(file->size), '\0');
        const ssize_t got = ::read(file->fd.get(), text.data(), text.size());
        // A failed read gives -1 and becomes an empty text; a short one is cut to the bytes
        // received.
        text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return text;
    }
};

TEST_F(DroppedFilesTest, ADroppedModelsFolderIsServedUnderItsRouteAndNothingBeyondIt) {
    const std::vector files{dropped(gltf), dropped(notes)};
    EXPECT_EQ(open_dropped_side_files(files, side_files), std::string(ROUTE));
    EXPECT_EQ(side_files.route_of(gltf), std::string(ROUTE));
    EXPECT_EQ(read("scene.bin"), "BUFFER");
    // %2F is an encoded slash, so this means ../secret.bin. That file exists, so the answer comes
    // from the folder's limit and not from a file that is absent.
    EXPECT_EQ(read("..%2Fsecret.bin"), "refused");
    EXPECT_EQ(read("..%2F..%2Fsecret.bin"), "refused");
    EXPECT_EQ(read(dir / "secret.bin"), "refused");
    EXPECT_EQ(read("missing.png"), "missing");
}

TEST_F(DroppedFilesTest, OnlyAModelFirstInTheDropIsHandedOut) {
    // A drop that hands out no model leaves the shown model its side files; a model whose folder
    // cannot be opened ends them, as any model handed out does.
    struct Case {
        const char* what;
        std::vector<DroppedFile> files;
        bool model_before_keeps_its_route;
    };
    const Case cases[] = {
        {"no files", {}, true},
        {"a text file first, a model after it", {dropped(notes), dropped(gltf)}, true},
        {"a model that is no longer there", {dropped(dir / "gone/scene.gltf")}, false},
        {"a model", {dropped(gltf)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives every case a model that is already being served, so that its route can be seen to
        // stay or end.
        side_files.open_for(opened, opened);
        const auto route = open_dropped_side_files(c.files, side_files);
        // The string_view makes this compare the characters and not two pointers.
        EXPECT_EQ(route.has_value(), c.what == std::string_view("a model"));
        EXPECT_EQ(side_files.route_of(opened).has_value(), c.model_before_keeps_its_route);
        if (!route) {
            for (const DroppedFile& file : c.files)
                EXPECT_EQ(side_files.route_of(file.path), std::nullopt);
        }
    }
}

TEST_F(DroppedFilesTest, TheListNamesEveryFileAndGivesTheRouteToTheFirst) {
    const std::vector files{dropped(gltf), dropped(notes)};
    const auto expected_entry = [](std::size_t index, std::string_view name) {
        return nlohmann::json{
            {"index", index}, {"name", name}, {"size", 2}, {"lastModified", 1000}};
    };
    nlohmann::json first = expected_entry(0, "scene.gltf");
    EXPECT_EQ(dropped_file_list(7, files, std::nullopt),
              (nlohmann::json{{"drop", 7}, {"files", {first, expected_entry(1, "notes.txt")}}}));
    // Only the entry at index 0 gains the route, and without a route the key is absent, not null.
    first["sideRoute"] = ROUTE;
    EXPECT_EQ(dropped_file_list(8, files, std::string(ROUTE)),
              (nlohmann::json{{"drop", 8}, {"files", {first, expected_entry(1, "notes.txt")}}}));
    // With no files there is no entry to carry the route, so it is dropped, and the list is an
    // empty array, not null.
    EXPECT_EQ(dropped_file_list(9, {}, std::string(ROUTE)),
              (nlohmann::json{{"drop", 9}, {"files", nlohmann::json::array()}}));
}

}  // namespace
}  // namespace vorn
