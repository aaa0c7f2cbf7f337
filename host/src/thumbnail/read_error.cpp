/*
 * Turns a failure value into the line of text a user reads. describe() first shortens the detail
 * with short_quote(), then picks a sentence by kind and lets join() put the pieces together.
 * short_quote() relies on character_start() so that neither cut splits a UTF-8 character. The
 * functions share no state.
 */
#include "read_error.h"

#include <initializer_list>
#include <string_view>

namespace vorn::thumb {
namespace {

// Appends in place; GCC 12 warns falsely (-Wrestrict) about chains of operator+ on literals.
std::string join(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out.append(piece);
    return out;
}

// Yields `text` only when there is a detail to go with it, so the punctuation around an absent
// detail vanishes: an empty detail gives "the file is truncated" without a dangling ": ".
std::string_view unless_empty(const std::string& detail, std::string_view text) {
    return detail.empty() ? std::string_view() : text;
}

// Moves `at` back to the start of the UTF-8 character it falls in.
std::size_t character_start(std::string_view text, std::size_t at) {
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx. At the very end of the text there is
    // no byte to look at, so `at` stays.
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
        --at;
    return at;
}

}  // namespace

std::string short_quote(std::string_view text) {
    if (text.size() <= QUOTE_BYTES) return std::string(text);
    // With 80 as the limit, a text of 100 bytes keeps bytes 0 to 39 and 60 to 99. Both cuts can
    // only move towards the start, so the head may shrink a little and the tail may grow a little.
    const std::size_t half = QUOTE_BYTES / 2;
    const std::size_t head = character_start(text, half);
    const std::size_t tail = character_start(text, text.size() - half);
    return join({text.substr(0, head), "\u2026", text.substr(tail)});
}

std::string describe(const ReadError& e) {
    // Kept in a named string because the views handed to join() point into it.
    const std::string d = short_quote(e.detail);
    switch (e.kind) {
        case ErrorKind::usage:
            return join({"usage: vorn-3d-thumbnailer INPUT OUTPUT.png SIZE", unless_empty(d, " ("),
                         d, unless_empty(d, ")")});
        case ErrorKind::unreadable:
            return join({"cannot read the file: ", d});
        case ErrorKind::not_a_file:
            return join({"the path names ", d, ", not a regular file"});
        case ErrorKind::unsupported:
            // The conditional makes a temporary string, which lives until join() has copied it.
            return join({"unsupported file type: .", d.empty() ? "unknown" : d});
        case ErrorKind::truncated:
            return join({"the file is truncated", unless_empty(d, ": "), d});
        case ErrorKind::malformed:
            return join({"the file is damaged or not a model file: ", d});
        case ErrorKind::not_numbers:
            return "the model holds coordinates that are not numbers";
        case ErrorKind::external:
            return join({"the glTF file refers to a resource outside itself (\"", d,
                         "\"), which is never read"});
        case ErrorKind::unsupported_extension:
            return join({"the glTF file needs the extension ", d, ", which is not supported"});
        case ErrorKind::zip_bomb:
            return join({"the 3MF package inflates beyond the memory budget", unless_empty(d, " ("),
                         d, unless_empty(d, ")")});
        case ErrorKind::document_type:
            return "the 3MF package holds a document type declaration, which is refused";
        case ErrorKind::cyclic:
            return join({"the 3MF components contain themselves (object ", d, ")"});
        case ErrorKind::missing_object:
            return join({"the 3MF package refers to object ", d, ", which it does not hold"});
        case ErrorKind::too_large:
            return join({"the file is too large for the memory budget: ", d});
        case ErrorKind::too_slow:
            return join({"the file is too large to read within the time budget: ", d});
        case ErrorKind::out_of_time:
            return "nothing could be read within the time budget";
        case ErrorKind::nothing_to_draw:
            return "the file holds no triangles or points to draw";
        case ErrorKind::write_failed:
            return join({"cannot write the picture: ", d});
    }
    // Reached only if `kind` holds a value that is no enumerator, since the switch handles each of
    // them.
    return "unknown error";
}

}  // namespace vorn::thumb
