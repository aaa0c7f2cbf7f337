/*
 * Checks that a page can read the files beside the open model and nothing outside that folder.
 * `open_for` makes a model's folder the one being served, `route_of` gives the address for that
 * model, and `open` takes the token and the encoded reference and returns an open file or an
 * error. Errors are either refusals or missing files, and the fixture's `request` turns both, like
 * file contents, into one string for the tables. Real links on disk are needed because a reference
 * can look harmless as text and still lead out.
 */
#include "side_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/posix/side_folder.h"
#include "test_support.h"
#include "texts.h"

namespace vorn {
namespace {

using test::ScratchDir;

// Reads from the descriptor's current position, so a second call on the same file would not start
// at the beginning. The text is cut to what the single read returned: a failed read gives an empty
// string, not one filled with zero bytes.
std::string contents(SideFile& file) {
    std::string text(static_cast<std::size_t>(file.size), '\0');
    const ssize_t got = ::read(file.fd.get(), text.data(), text.size());
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return text;
}

// A model folder with ordinary side files, and links and files around it:
//   <scratch>/secret.bin                outside the model's folder
//   <scratch>/model/scene.gltf
//   <scratch>/model/scene.bin, textures/wood.png
//   <scratch>/model/inner.png -> textures/wood.png         stays inside
//   <scratch>/model/outer.bin -> ../secret.bin             leads out
//   <scratch>/model/rooted.bin -> <scratch>/secret.bin     leads out, absolute
//   <scratch>/model/up -> ..                               a folder link that leads out
//   <scratch>/model/textures/back -> ../scene.bin          stays inside
class SideFilesTest : public ::testing::Test {
  protected:
    ScratchDir dir;
    // Declared after `dir`, which has to exist before the model can be written into it.
    std::string model = dir.write("model/scene.gltf", "{}");
    static constexpr std::string_view TOKEN = "0123456789abcdef0123456789abcdef";
    // The token source is passed in, so the tests know the token and can build requests without
    // taking the route apart.
    SideFiles side_files{[] { return std::string(TOKEN); }};

    void SetUp() override {
        dir.write("secret.bin", "SECRET");
        dir.write("model/scene.bin", "BUFFER");
        dir.write("model/textures/wood.png", "PNG");
        namespace fs = std::filesystem;
        const fs::path root = dir.path();
        fs::create_symlink("textures/wood.png", root / "model/inner.png");
        // A relative link target counts from the folder that holds the link, so this one reaches
        // the scratch folder's `secret.bin`.
        fs::create_symlink("../secret.bin", root / "model/outer.bin");
        fs::create_symlink(root / "secret.bin", root / "model/rooted.bin");
        fs::create_directory_symlink("..", root / "model/up");
        fs::create_symlink("../scene.bin", root / "model/textures/back");
        // A folder with a picture's extension: it can be found by name, but it is not a file to
        // serve.
        dir.make_dir("model/folder.png");
        side_files.open_for(model, model);
    }

    // Dereferenced without a check, so it may be called only while `model` is the current model.
    std::string route() const { return *side_files.route_of(model); }

    // What a request for `reference` (as the page sends it, percent-encoded) gets: the bytes,
    // or "refused: <reason>" / "missing: <reason>".
    std::string request(std::string_view encoded_reference) const {
        // The same text a request carries after the fixed front of the route: token, slash,
        // encoded reference.
        auto file = side_files.open(std::string(TOKEN) + "/" + std::string(encoded_reference));
        if (!file) return (file.error().refused ? "refused: " : "missing: ") + file.error().reason;
        return contents(*file);
    }
};

TEST_F(SideFilesTest, RouteIsUnderTheSideFileRouteWithTheToken) {
    EXPECT_EQ(route(), "/.well-known/vorn-side/0123456789abcdef0123456789abcdef/");
    // A route belongs to one model, not to its folder: another name in the same folder gets none.
    EXPECT_EQ(side_files.route_of(dir / "model/other.gltf"), std::nullopt);
}

TEST_F(SideFilesTest, ServesWhatTheModelNamesBesideIt) {
    const std::string missing = "missing: " + std::string(texts::SIDE_FILE_MISSING);
    const std::string outside = "refused: " + std::string(texts::SIDE_FILE_OUTSIDE);
    // `%2F` and `%5C` are decoded first and both separate folders, so encoding a `..` step does
    // not hide it. `up%2Fsecret.bin` contains no `..` and is caught only when the link is
    // followed. `textures%2Fback` climbs out of `textures` but stays inside the model's folder, so
    // it is served.
    const std::pair<std::string_view, std::string> cases[] = {
        {"scene.bin", "BUFFER"},
        {"textures%2Fwood.png", "PNG"},
        {"textures%5Cwood.png", "PNG"},
        {"textures/wood.png", "PNG"},
        {"inner.png", "PNG"},
        {"textures%2Fback", "BUFFER"},
        {"no-such.png", missing},
        {"textures%2Fno-such.png", missing},
        {"..%2Fsecret.bin", outside},
        {"..%2F..%2Fsecret.bin", outside},
        {"textures%2F..%2F..%2Fsecret.bin", outside},
        {"outer.bin", outside},
        {"rooted.bin", outside},
        {"up%2Fsecret.bin", outside},
        {"%2Fetc%2Fpasswd", "refused: " + std::string(texts::SIDE_FILE_ABSOLUTE)},
        {"file%3A%2F%2F%2Fetc%2Fpasswd", "refused: " + std::string(texts::SIDE_FILE_SCHEME)},
        {"folder.png", "refused: " + std::string(texts::SIDE_FILE_NOT_A_FILE)},
        {"", "refused: " + std::string(texts::SIDE_FILE_INVALID)},
    };
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(request(reference), expected) << reference;
}

// `openat2` lets Linux itself keep a lookup inside a folder. The way without it follows no link at
// all, so `inner.png`, served in the test above, is refused here although its target is inside.
// The folder is opened directly, which is why the paths are plain and not encoded.
TEST_F(SideFilesTest, WithoutOpenat2NoLinkIsFollowed) {
    const auto folder = SideFolder::of_model(model);
    ASSERT_TRUE(folder.has_value());
    // `nullopt` means that the file has to open.
    const std::pair<std::string_view, std::optional<SideOpenFailure>> cases[] = {
        {"scene.bin", std::nullopt},
        {"textures/wood.png", std::nullopt},
        {"no-such.png", SideOpenFailure::missing},
        {"outer.bin", SideOpenFailure::refused_link},
        {"rooted.bin", SideOpenFailure::refused_link},
        {"up/secret.bin", SideOpenFailure::refused_link},
        {"inner.png", SideOpenFailure::refused_link},
        {"folder.png", SideOpenFailure::not_a_file},
    };
    for (const auto& [relative, failure] : cases) {
        const auto file = folder->open_without_links(relative);
        if (failure) {
            ASSERT_FALSE(file.has_value()) << relative;
            EXPECT_EQ(file.error(), *failure) << relative;
        } else {
            EXPECT_TRUE(file.has_value()) << relative;
        }
    }
}

TEST_F(SideFilesTest, OnlyTheCurrentRouteServes) {
    const std::string other = dir.write("other/part.obj", "v 0 0 0\n");
    dir.write("other/part.mtl", "newmtl a\n");
    side_files.open_for(other, other);
    EXPECT_EQ(side_files.route_of(model), std::nullopt) << "the model before lost its route";
    // The token is the same here (the tests' own), yet the folder is the new model's.
    EXPECT_EQ(request("part.mtl"), "newmtl a\n");
    // Missing, not refused: the token is valid, but the name is now looked up in the new model's
    // folder, which has no such file.
    EXPECT_EQ(request("scene.bin"), "missing: " + std::string(texts::SIDE_FILE_MISSING));
}

TEST_F(SideFilesTest, AWrongOrMissingTokenIsRefused) {
    const std::string no_route = "refused: " + std::string(texts::SIDE_FILE_NO_ROUTE);
    // A wrong token, no token, nothing at all, and the right token without a slash or reference.
    // The list's type is spelled out because literals and a `string_view` together give the
    // compiler no single type to deduce.
    for (const std::string_view rest : std::initializer_list<std::string_view>{
             "ffffffffffffffffffffffffffffffff/scene.bin", "scene.bin", "", TOKEN}) {
        const auto file = side_files.open(rest);
        ASSERT_FALSE(file.has_value()) << rest;
        EXPECT_EQ("refused: " + file.error().reason, no_route) << rest;
    }
}

// A failed `open_for` also ends the route before it. Otherwise the page could go on reading the
// earlier model's folder, so even the right token opens nothing here.
TEST_F(SideFilesTest, AFolderThatCannotBeOpenedGivesNoRoute) {
    side_files.open_for(dir / "gone/scene.gltf", dir / "gone/scene.gltf");
    EXPECT_EQ(side_files.route_of(dir / "gone/scene.gltf"), std::nullopt);
    EXPECT_EQ(side_files.route_of(model), std::nullopt);
    EXPECT_FALSE(side_files.open(std::string(TOKEN) + "/scene.bin").has_value());
}

// The working folder is changed only inside the inner block. The request after it still finds
// `scene.bin`, so the folder must be settled in `open_for` and not looked up again for each
// request.
TEST_F(SideFilesTest, ABareNameUsesTheWorkingFolderAsItWasThen) {
    // Declared outside the block so that it can be checked after the working folder has been
    // changed back.
    std::optional<std::string> route;
    {
        test::InDirectory here(dir.path() / "model");
        side_files.open_for("scene.gltf", "scene.gltf");
        route = side_files.route_of("scene.gltf");
    }
    ASSERT_TRUE(route.has_value());
    EXPECT_EQ(request("scene.bin"), "BUFFER");
}

// 32 hexadecimal digits have room for 128 bits, so two equal tokens in a row would point to a
// broken source rather than to chance.
TEST(SideFileTokens, AreRandomAndLong) {
    const std::string first = SideFiles::random_route_token();
    const std::string second = SideFiles::random_route_token();
    EXPECT_EQ(first.size(), 32u);
    // `npos` means that no character outside the lowercase hexadecimal digits was found, so the
    // token needs no escaping in an address.
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace vorn
