// The table that the build generated holds exactly the UI build's files, each decompressing to
// the bytes on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "assets.h"
#include "config.h"
#include "test_locations.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, HoldEveryFileOfTheUiBuild) {
    const fs::path dist = test::dist_dir();
    std::set<std::string> on_disk;
    for (const auto& entry : fs::recursive_directory_iterator(dist))
        if (entry.is_regular_file()) {
            std::string path(1, '/');  // the table's request paths start at the root
            // The generic form has forward slashes on every platform, so assets/a.js under the
            // build folder becomes /assets/a.js.
            path += entry.path().lexically_relative(dist).generic_string();
            on_disk.insert(std::move(path));
        }
    std::set<std::string> in_table;
    for (const AssetEntry& entry : embedded_assets()) in_table.emplace(entry.path);
    // Comparing whole sets finds a file missing from the table as well as an entry whose file is
    // gone.
    EXPECT_EQ(in_table, on_disk);
    EXPECT_TRUE(in_table.contains("/index.html"));

    for (const std::string& path : on_disk) {
        const auto answer = lookup_asset(embedded_assets(), path);
        ASSERT_TRUE(answer.has_value()) << path << ": " << answer.error();
        EXPECT_EQ(answer->served_path, path);
        // The leading slash is cut because joining an absolute path would replace the build
        // folder. A plain truth check keeps a mismatch from printing both files' contents.
        EXPECT_TRUE(answer->body == read(dist / path.substr(1))) << path;
        if (path.ends_with(".js")) {
            EXPECT_EQ(answer->content_type, "text/javascript");
        }
        if (path.ends_with(".png")) {
            EXPECT_EQ(answer->content_type, "image/png");
        }
    }
}

TEST(EmbeddedAssets, ConfigurationOverTheEmbeddedTable) {
    // Without an argument the configuration is built over the embedded table itself, which the
    // address comparison below confirms.
    const auto config = materialise_config();
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->assets.data(), embedded_assets().data());
    // A request for the root is answered with an HTML page that carries the content security
    // policy.
    const auto root = lookup_asset(config->assets, "/");
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->content_type, "text/html");
    EXPECT_EQ(root->content_security_policy, std::string(CONTENT_SECURITY_POLICY));
}

}  // namespace
}  // namespace vorn
