/*
 * Checks base64 decoding and the two conditions a picture has to meet: its suggested name is a
 * bare file name, and its data decodes to bytes that open like a PNG. Sample bytes are encoded
 * with `base64_encode`, handed over as text, and compared as strings through `text_of`. Inputs to
 * be refused stand in tables, and a failed expectation prints the entry it came from.
 */
#include "picture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base64.h"

namespace vorn {
namespace {

std::string text_of(const std::vector<std::byte>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(Base64Decode, UndoesTheEncodingAtEveryPaddingLength) {
    std::string bytes;
    // Round `size` checks a string of that many bytes, so each remainder by three comes up: 3
    // bytes need no padding, 1 byte needs two characters and 2 bytes need one. Round 0 covers
    // empty text, which decodes to no bytes rather than failing.
    for (int size = 0; size < 40; ++size) {
        const std::string text = base64_encode(std::as_bytes(std::span(bytes)));
        const auto decoded = base64_decode(text);
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(text_of(*decoded), bytes) << text;
        // The cast keeps the low eight bits: 200, 237, then 274 becomes 18, so values on both
        // sides of 127 are covered.
        bytes.push_back(static_cast<char>(size * 37 + 200));
    }
}

TEST(Base64Decode, RefusesWhatIsNotPaddedBase64) {
    const std::string_view refused[] = {
        "YWJ",       // not a multiple of four
        "YW=j",      // padding inside
        "Y===",      // three padding characters
        "====",      // nothing but padding
        "YWJj\n",    // a line break
        "YW Jj",     // a space
        "YWJ-",      // URL-safe alphabet
        "YR==",      // leftover bits not zero: "a" is YQ==
        "YWK=",      // the same with one padding character: "ab" is YWI=
        "YWJj====",  // padding as a block of its own
    };
    for (const std::string_view text : refused) EXPECT_FALSE(base64_decode(text)) << text;
    // The length is given because a view made from the literal alone would end at the NUL, leaving
    // "YW", which is refused for its length instead.
    const auto embedded_nul = base64_decode(std::string_view("YW\0j", 4));
    EXPECT_FALSE(embedded_nul);
}

TEST(PictureName, OnlyAPlainFileNameIsSuggested) {
    struct Case {
        std::string_view name;
        bool plain;
    };
    const Case cases[] = {
        {"cube.png", true},
        {"Würfel mit Kante.png", true},
        {".hidden.png", true},
        {"no extension", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../cube.png", false},
        {"/tmp/cube.png", false},
        {"folder\\cube.png", false},
        {std::string_view("cube\0.png", 9), false},
        {"bad\xff.png", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_plain_file_name(c.name), c.plain) << c.name;
}

TEST(PictureBytes, OnlyAPngIsTaken) {
    // Sixteen bytes: the signature, the first chunk's length (0x0d, 13) and its type. This is the
    // shortest data taken below; one byte less is refused.
    const std::string png_start =
        std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8);
    // Room for the 13 bytes of chunk data and a 4-byte checksum. The filler is no real header, yet
    // it is taken, so acceptance rests on the start alone.
    const std::string png = png_start + std::string(17, '\x01');
    const auto encode = [](const std::string& bytes) {
        return base64_encode(std::as_bytes(std::span(bytes)));
    };
    const auto taken = png_bytes(encode(png));
    ASSERT_TRUE(taken);
    EXPECT_EQ(text_of(*taken), png);
    EXPECT_TRUE(png_bytes(encode(png_start)));

    struct Case {
        std::string_view what;
        std::string data;
    };
    const Case refused[] = {
        {"empty", ""},
        {"not base64", "not base64!"},
        {"a JPEG", encode("\xff\xd8\xff\xe0" + std::string(20, '\0'))},
        {"the signature alone", encode(png_start.substr(0, 8))},
        {"cut inside the first chunk's header", encode(png_start.substr(0, 15))},
        {"another first chunk", encode(png_start.substr(0, 12) + "IDAT" + std::string(8, '\0'))},
        {"a text in PNG's clothes", encode("PNG image data")},
    };
    for (const Case& c : refused) EXPECT_FALSE(png_bytes(c.data)) << c.what;
}

}  // namespace
}  // namespace vorn
