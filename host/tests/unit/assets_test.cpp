/*
 * Checks how a request path is turned into a file of the embedded table, and what is served with
 * it: the body, its type and, for pages, a security policy. A small table is compressed with
 * Brotli inside the test, in the same form the lookup reads, and each test passes its entries to
 * lookup_asset and compares the answer. Unknown paths fall back to the entry document. A table
 * without that document, or one with damaged data, has to give an error text instead of a wrong
 * body.
 */
#include "assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "config.h"

namespace vorn {
namespace {

constexpr std::string_view PNG = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

// A table like the generated one, built from plain texts in the test.
class Table {
  public:
    void add(std::string path, std::string_view body) {
        std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(body.size()) + 16);
        // The variable is read and written: it goes in as the room in out and comes back as the
        // number of bytes used, to which out is then cut.
        std::size_t size = out.size();
        const bool ok = BrotliEncoderCompress(
            5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
            reinterpret_cast<const std::uint8_t*>(body.data()), &size, out.data());
        EXPECT_TRUE(ok);
        out.resize(size);
        add_raw(std::move(path), std::move(out));
    }
    // Stores the bytes without compressing or checking them, which lets a test put damaged data in
    // the table.
    void add_raw(std::string path, std::vector<std::uint8_t> compressed) {
        paths_.push_back(std::move(path));
        data_.push_back(std::move(compressed));
        entries_.push_back({paths_.back(), data_.back()});
    }
    std::span<const AssetEntry> entries() const { return entries_; }

  private:
    // A deque that grows at its end leaves its elements where they are, while a vector may move
    // them. Whatever an entry refers to in paths_ or data_ thus stays valid as more files are
    // added, and also when the whole table is moved out of ui_table.
    std::deque<std::string> paths_;
    std::deque<std::vector<std::uint8_t>> data_;
    std::vector<AssetEntry> entries_;
};

Table ui_table() {
    Table table;
    table.add("/index.html", "<!doctype html><title>VORN</title>");
    // The explicit length is needed for texts with zero bytes; without it the string would end at
    // the first one, here before it began.
    table.add("/favicon.ico", std::string("\0\0\1\0", 4) + std::string(PNG));
    table.add("/assets/index-4JRRccvm.js", "export const a = 1;");
    table.add("/assets/index-Dk2p.css", "body{margin:0}");
    table.add("/assets/3MFLoader-x1.js", "export class ThreeMFLoader {}");
    table.add("/assets/logo-BuUV.png", std::string(PNG) + "rest");
    table.add("/assets/data.bin", std::string("\x01\x02\x03", 3));
    table.add("/assets/draco_decoder-Q2w.wasm", std::string("\0asm\1\0\0\0", 8));
    // The extension says nothing about the type, so this entry shows that the content decides.
    table.add("/assets/picture.dat", std::string(PNG));
    // These two give the short forms something to find: "/docs" matches "/docs.html", and
    // "/guide", which has no "/guide.html", matches "/guide/index.html".
    table.add("/docs.html", "<p>docs</p>");
    table.add("/guide/index.html", "<p>guide</p>");
    table.add("/a b.js", "space");
    // A name with a bare percent sign, reached both by "/50%.js" and by its escaped form
    // "/50%25.js".
    table.add("/50%.js", "percent");
    table.add("/empty.css", "");
    return table;
}

// A path that matches nothing is no error: it gets the entry document, so the tests compare
// served_path to see which entry was really used. "/assets/" ends there as well, since the table
// has neither "/assets.html" nor "/assets/index.html".
TEST(LookupAsset, PathsAndFallbacks) {
    const Table table = ui_table();
    struct Case {
        std::string_view request;
        std::string_view served;
    };
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"index.html", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index.html/", "/index.html"},
        {"/assets/3MFLoader-x1.js", "/assets/3MFLoader-x1.js"},
        {"assets/3MFLoader-x1.js", "/assets/3MFLoader-x1.js"},
        {"/assets/3MFLoader-x1.js/", "/assets/3MFLoader-x1.js"},  // one trailing "/" removed
        {"/assets/3MFLoader-x1.js//", "/index.html"},             // only one
        {"/docs", "/docs.html"},
        {"/guide", "/guide/index.html"},
        {"/guide/", "/guide/index.html"},
        {"/scene.bin", "/index.html"},
        {"/assets/", "/index.html"},
        {"/a%20b.js", "/a b.js"},
        {"/%61%20b.js", "/a b.js"},
        {"/a b.js", "/a b.js"},
        {"/50%.js", "/50%.js"},       // a malformed escape stays as it is
        {"/50%25.js", "/50%.js"},     // "%25" is the percent sign
        {"/50%2.js", "/index.html"},  // "%2." stays, and that name is not in the table
        {"/%zz", "/index.html"},
        {"/%", "/index.html"},
        {"/%2Fdocs", "/index.html"},  // "//docs" is no entry either
        {"/assets/..%2F..%2Findex.html", "/index.html"},
    };
    for (const Case& c : cases) {
        const auto answer = lookup_asset(table.entries(), c.request);
        // The text after << is evaluated only when the check fails, so error() isn't called on a
        // good answer. ASSERT also leaves the test before the answer is dereferenced.
        ASSERT_TRUE(answer.has_value()) << c.request << ": " << answer.error();
        EXPECT_EQ(answer->served_path, c.served) << "request " << c.request;
    }
}

TEST(LookupAsset, BodiesTypesAndPolicy) {
    const Table table = ui_table();
    struct Case {
        std::string_view request;
        std::string_view type;
        // Owns its text, because several bodies are joined from temporaries that a view would
        // outlive.
        std::string body;
        bool policy;
    };
    const Case cases[] = {
        {"/", "text/html", "<!doctype html><title>VORN</title>", true},
        {"/scene.bin", "text/html", "<!doctype html><title>VORN</title>", true},
        {"/docs", "text/html", "<p>docs</p>", true},
        {"/assets/index-4JRRccvm.js", "text/javascript", "export const a = 1;", false},
        {"/assets/index-Dk2p.css", "text/css", "body{margin:0}", false},
        {"/favicon.ico", "image/vnd.microsoft.icon", std::string("\0\0\1\0", 4) + std::string(PNG),
         false},
        {"/assets/logo-BuUV.png", "image/png", std::string(PNG) + "rest", false},
        {"/assets/picture.dat", "image/png", std::string(PNG), false},  // by content
        {"/assets/data.bin", "application/octet-stream", std::string("\x01\x02\x03", 3), false},
        {"/assets/draco_decoder-Q2w.wasm", "application/wasm", std::string("\0asm\1\0\0\0", 8),
         false},
        {"/empty.css", "text/css", "", false},
    };
    for (const Case& c : cases) {
        const auto answer = lookup_asset(table.entries(), c.request);
        ASSERT_TRUE(answer.has_value()) << c.request << ": " << answer.error();
        EXPECT_EQ(answer->content_type, c.type) << c.request;
        EXPECT_EQ(answer->body, c.body) << c.request;
        // The policy goes with the type of the answer and not with the request: "/scene.bin" falls
        // back to HTML and carries it. The scripts, styles and images have no policy at all, which
        // differs from an empty one.
        if (c.policy)
            EXPECT_EQ(answer->content_security_policy, std::string(CONTENT_SECURITY_POLICY));
        else
            EXPECT_EQ(answer->content_security_policy, std::nullopt) << c.request;
    }
}

TEST(LookupAsset, TheTableIsNotChangedBySeveralLookups) {
    const Table table = ui_table();
    for (int i = 0; i < 3; ++i) {
        const auto answer = lookup_asset(table.entries(), "/assets/index-4JRRccvm.js");
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->body, "export const a = 1;");
    }
}

TEST(LookupAsset, ABrokenTableIsAnError) {
    Table no_entry_document;
    no_entry_document.add("/assets/a.js", "a");
    // The missing entry document doesn't matter while the path itself is found; it becomes an
    // error only when the fallback is needed.
    EXPECT_TRUE(lookup_asset(no_entry_document.entries(), "/assets/a.js").has_value());
    const auto missing = lookup_asset(no_entry_document.entries(), "/nothing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "The asset table has no /index.html");

    Table broken;
    broken.add("/index.html", "<p>fine</p>");
    // These entries bypass the compressor: one holds bytes that are no Brotli stream, the other
    // holds nothing. Zero bytes of data is damage, unlike "/empty.css" in ui_table, whose empty
    // text was compressed properly.
    broken.add_raw("/garbage.js", {0xff, 0xff, 0xff, 0xff, 0x00, 0x12});
    broken.add_raw("/empty.js", {});
    Table whole;
    whole.add("/x", std::string(5000, 'x') + "tail");
    // Loses its last two bytes, so the stream stops before its end marker.
    auto truncated = std::vector<std::uint8_t>(whole.entries()[0].brotli.begin(),
                                               whole.entries()[0].brotli.end() - 2);
    auto trailing = std::vector<std::uint8_t>(whole.entries()[0].brotli.begin(),
                                              whole.entries()[0].brotli.end());
    // The stream before this byte is complete, yet the entry is refused: all the stored data must
    // belong to the stream.
    trailing.push_back(0);
    broken.add_raw("/truncated.js", truncated);
    broken.add_raw("/trailing.js", trailing);
    for (const std::string_view path :
         {"/garbage.js", "/empty.js", "/truncated.js", "/trailing.js"}) {
        const auto answer = lookup_asset(broken.entries(), path);
        ASSERT_FALSE(answer.has_value()) << path;
        EXPECT_EQ(answer.error(),
                  "The embedded file " + std::string(path) + " is not valid Brotli data");
    }
    // One damaged entry doesn't spoil the others; a file is judged only when it is asked for.
    EXPECT_EQ(lookup_asset(broken.entries(), "/")->body, "<p>fine</p>");
}

TEST(LookupAsset, LargeEntryDecompressesWhole) {
    std::string big;
    // Just over 3 MiB of text. The line numbers make every line different, so a lost or repeated
    // stretch of output can't go unnoticed.
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += "line " + std::to_string(i) + "\n";
    Table table;
    table.add("/index.html", "<p/>");
    table.add("/assets/three-abc.js", big);
    const auto answer = lookup_asset(table.entries(), "/assets/three-abc.js");
    ASSERT_TRUE(answer.has_value());
    // A plain truth check keeps a failure from printing both texts.
    EXPECT_TRUE(answer->body == big);
}

}  // namespace
}  // namespace vorn
