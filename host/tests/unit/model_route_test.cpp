#include "model_route.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "test_support.h"
#include "texts.h"

namespace vorn {
namespace {

using test::ScratchDir;

// "t1", "t2", ...: built by appending, where GCC 12 warns of "t" + to_string() falsely.
std::string token_number(int number) {
    std::string token("t");
    token += std::to_string(number);
    return token;
}

// A file system of stamps only: each path's stamp as it is now, and what opening it gives.
struct FakeFiles {
    std::map<std::string, FileStamp> stamps;
    std::map<std::string, std::string> open_errors;
    int opens = 0;

    RouteFileSystem system() {
        return {
            .open = [this](const std::string& path) -> std::expected<RouteFile, std::string> {
                ++opens;
                if (open_errors.contains(path)) return std::unexpected(open_errors.at(path));
                return RouteFile{.fd = UniqueFd(), .stamp = stamps.at(path)};
            },
            .stamp_of = [this](const std::string& path) -> std::optional<FileStamp> {
                if (!stamps.contains(path)) return std::nullopt;
                return stamps.at(path);
            },
        };
    }
};

// Tokens "t1", "t2", ... in the order the offers are made.
class ModelRouteTest : public ::testing::Test {
  protected:
    FakeFiles files{.stamps = {{"/m/a.stl", {.size = 84, .modified_ns = 1}},
                               {"/m/b.stl", {.size = 90, .modified_ns = 2}}},
                    .open_errors = {{"/m/locked.stl", "Permission denied (os error 13)"}}};
    int tokens = 0;
    ModelRoute route{files.system(), [this] { return token_number(++tokens); }};

    // What a request for `rest` gets: "size N", or "refused: ..." / "changed: ...".
    std::string request(std::string_view rest) {
        auto file = route.take(rest);
        if (!file) return (file.error().changed ? "changed: " : "refused: ") + file.error().reason;
        return "size " + std::to_string(file->stamp.size);
    }
};

const std::string REFUSED = "refused: " + std::string(texts::MODEL_ROUTE_NONE);
const std::string CHANGED = "changed: " + std::string(texts::MODEL_FILE_CHANGED);

TEST_F(ModelRouteTest, AnOfferNamesTheRouteAndTheSize) {
    const auto offer = route.offer("/m/a.stl");
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(offer->route, "/.well-known/vorn-model/t1");
    EXPECT_EQ(offer->size, 84u);
    EXPECT_EQ(request("t1"), "size 84");
}

TEST_F(ModelRouteTest, RefusesEveryRequestButTheFirstOfTheLastOffer) {
    EXPECT_EQ(request("t1"), REFUSED) << "nothing offered yet";
    ASSERT_TRUE(route.offer("/m/a.stl"));
    ASSERT_TRUE(route.offer("/m/b.stl"));
    const std::pair<std::string_view, std::string> cases[] = {
        {"t1", REFUSED},        // superseded by the offer of b
        {"", REFUSED},          // no token
        {"t2/", REFUSED},       // not exactly the token
        {"T2", REFUSED},        // nor another case of it
        {"t2/../t2", REFUSED},  // nor a path through it
        {"t2", "size 90"},      // the route of b, once
        {"t2", REFUSED},        // used
    };
    for (const auto& [rest, expected] : cases) EXPECT_EQ(request(rest), expected) << rest;
}

TEST_F(ModelRouteTest, AFileChangedOrGoneSinceTheOfferIsRefusedAndTheRouteUsedUp) {
    const std::pair<std::string_view, std::optional<FileStamp>> cases[] = {
        {"grown", FileStamp{.size = 85, .modified_ns = 1}},
        {"written again, same size", FileStamp{.size = 84, .modified_ns = 7}},
        {"gone", std::nullopt},
    };
    for (const auto& [what, now] : cases) {
        files.stamps["/m/a.stl"] = {.size = 84, .modified_ns = 1};
        const auto offer = route.offer("/m/a.stl");
        ASSERT_TRUE(offer);
        if (now)
            files.stamps["/m/a.stl"] = *now;
        else
            files.stamps.erase("/m/a.stl");
        const std::string token = offer->route.substr(MODEL_ROUTE.size());
        EXPECT_EQ(request(token), CHANGED) << what;
        EXPECT_EQ(request(token), REFUSED) << what;
    }
}

TEST_F(ModelRouteTest, AFileThatDoesNotOpenIsTheReadErrorAndEndsTheRouteBefore) {
    ASSERT_TRUE(route.offer("/m/a.stl"));
    const auto offer = route.offer("/m/locked.stl");
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error(), "Permission denied (os error 13)");
    EXPECT_EQ(request("t1"), REFUSED);
}

std::string read_all(RouteFile& file) {
    std::string text(file.stamp.size + 1, '\0');
    const ssize_t got = ::read(file.fd.get(), text.data(), text.size());
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return text;
}

// The system's own files: the bytes come from the file the host opened, and a write after the
// offer is seen as a change.
TEST(ModelRouteFiles, ServesTheFileOpenedAndSeesItChanged) {
    ScratchDir dir;
    const std::string path = dir.write("part.stl", "solid part");
    int tokens = 0;
    ModelRoute route(system_route_files(), [&tokens] { return token_number(++tokens); });
    ASSERT_TRUE(route.offer(path));
    auto file = route.take("t1");
    ASSERT_TRUE(file) << file.error().reason;
    EXPECT_EQ(read_all(*file), "solid part");

    ASSERT_TRUE(route.offer(path));
    std::ofstream(path, std::ios::app) << " and more";
    const auto changed = route.take("t2");
    ASSERT_FALSE(changed);
    EXPECT_TRUE(changed.error().changed);

    const std::string missing = route.offer(dir / "missing.stl").error();
    EXPECT_TRUE(missing.ends_with("(os error 2)")) << missing;
    dir.make_dir("folder.stl");
    EXPECT_TRUE(route.offer(dir / "folder.stl").error().ends_with("(os error 21)"));
}

}  // namespace
}  // namespace vorn
