/*
 * Checks the text form of an origin and the test that tells the application's own pages from other
 * addresses.
 */
#include "own_origin.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(OwnOrigin, TextIsSchemeAndHost) {
    EXPECT_EQ(origin_text(UI_ORIGIN), "vorn://localhost");
    // The document URL plays no part in the text, which joins scheme and host with "://".
    EXPECT_EQ(origin_text({.scheme = "app", .host = "example", .document_url = ""}),
              "app://example");
}

TEST(OwnOrigin, OnlyPagesOfTheOriginItself) {
    struct Case {
        std::string_view uri;
        bool own;
    };
    const Case cases[] = {
        {"vorn://localhost/index.html", true},
        {"vorn://localhost/", true},
        {"vorn://localhost", true},
        {"vorn://localhost?x=1", true},
        {"vorn://localhost#top", true},
        {"vorn://localhost/.well-known/vorn-drop/files", true},
        {"vorn://localhost.evil.example/", false},  // another host that starts the same
        {"vorn://localhost:8080/", false},          // a port
        {"vorn://localhost@evil.example/", false},  // a user part before another host
        {"vorn://localhos/", false},
        {"https://localhost/", false},
        {"http://ipc.localhost/", false},
        {"file:///index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_own_page_uri(UI_ORIGIN, c.uri), c.own) << c.uri;
}

}  // namespace
}  // namespace vorn
