/*
 * Checks is_valid_utf8, to_valid_utf8 and percent_decode against tables of inputs and expected
 * results, with malformed input in both tables.
 */
#include <gtest/gtest.h>

#include "percent_decode.h"
#include "utf8.h"

namespace vorn {
namespace {

TEST(Utf8, ValidityAndReplacement) {
    struct Case {
        std::string_view text;
        bool valid;
        // Equal to `text` in the rows marked valid, since well-formed input must come back
        // unchanged.
        std::string_view replaced;
    };
    // One U+FFFD stands for the longest run that could still begin a character: \xf0\x9f\x98 gives
    // one, but \xe0\x80\xaf gives three, because \x80 cannot follow \xe0 and neither later byte
    // can begin a character.
    const Case cases[] = {
        {"", true, ""},
        {"plain.stl", true, "plain.stl"},
        {"ÜBER 模型 😀", true, "ÜBER 模型 😀"},
        {std::string_view("a\0b", 3), true, std::string_view("a\0b", 3)},
        {"\xff", false, "\uFFFD"},
        {"a\xffz", false, "a\uFFFDz"},
        {"\xc3", false, "\uFFFD"},  // cut short at the end
        {"\xc3z", false, "\uFFFDz"},
        {"\xc0\xaf", false, "\uFFFD\uFFFD"},  // overlong "/"
        {"\xe0\x80\xaf", false, "\uFFFD\uFFFD\uFFFD"},
        {"\xed\xa0\x80", false, "\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xf4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xf0\x9f\x98", false, "\uFFFD"},  // one maximal subpart, one replacement
        {"\xf0\x9f\x98z", false, "\uFFFDz"},
        {"\xe2\x82", false, "\uFFFD"},
        {"\xe2\x82\xac", true, "€"},
        {"\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf"},  // U+10FFFF itself
        {"\x80\x80", false, "\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(to_valid_utf8(c.text), c.replaced) << testing::PrintToString(std::string(c.text));
    }
}

TEST(PercentDecode, EscapesAndLiterals) {
    // An escape needs two hex digits in either case, otherwise its '%' stays literal and decoding
    // goes on with the next character, so "%%41" gives '%' and then 'A'.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"/index.html", "/index.html"},
        {"/a%20b", "/a b"},
        {"%41%42%43", "ABC"},
        {"%e6%a8%a1", "模"},
        {"%E6%A8%A1", "模"},
        {"%", "%"},
        {"%4", "%4"},
        {"%4g", "%4g"},
        {"%%41", "%A"},
        {"50%", "50%"},
        {"%2541", "%41"},  // decoded once only
        {"%00", std::string_view("\0", 1)},
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(percent_decode(text), decoded) << text;
}

}  // namespace
}  // namespace vorn
