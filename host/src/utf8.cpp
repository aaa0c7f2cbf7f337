#include "utf8.h"

#include <cstddef>
#include <optional>

namespace vorn {
namespace {

// Length of the valid sequence starting at `at`, or the length of the maximal invalid subpart
// (at least 1) with `valid` false. Follows the WHATWG UTF-8 decoder: a lead byte fixes which
// continuation bytes are allowed, which rules out overlong forms, surrogates and values past
// U+10FFFF.
struct Step {
    std::size_t length;
    bool valid;
};

Step next_sequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {1, true};
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return {1, false};
    }
    std::size_t length = 1;
    for (std::size_t i = 0; i < needed; ++i) {
        if (at + length >= text.size()) return {length, false};
        const unsigned char next = byte(at + length);
        if (next < lower || next > upper) return {length, false};
        lower = 0x80;
        upper = 0xBF;
        ++length;
    }
    return {length, true};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Step step = next_sequence(text, at);
        if (!step.valid) return false;
        at += step.length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Step step = next_sequence(text, at);
        if (step.valid)
            out.append(text.substr(at, step.length));
        else
            out.append(REPLACEMENT);
        at += step.length;
    }
    return out;
}

}  // namespace vorn
