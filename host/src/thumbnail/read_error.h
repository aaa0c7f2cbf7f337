// Why a model file could not be turned into a picture. Readers carry these to the program's
// edge, where describe() makes the one line the user sees.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn::thumb {

enum class ErrorKind {
    usage,                  // wrong arguments
    unreadable,             // the file could not be opened or read (detail: the system's message)
    not_a_file,             // the path names a folder, pipe, device or socket (detail: which)
    unsupported,            // an extension the viewer does not open (detail: the extension)
    truncated,              // the file ends before its own structure does
    malformed,              // the bytes do not follow the format (detail: what is wrong)
    not_numbers,            // coordinates that are not numbers
    external,               // a glTF file names a resource outside itself (detail: its reference)
    unsupported_extension,  // a glTF extension the file requires and the thumbnailer cannot read
                            // (detail: its name)
    zip_bomb,               // a package that inflates beyond the memory budget
    document_type,          // an XML part with a document type declaration
    cyclic,                 // 3MF components that contain themselves
    missing_object,         // a 3MF reference to an object that is not there (detail: the id)
    too_large,              // the file is beyond what fits in the memory budget at all
    too_slow,               // a file larger than can be read within the time budget (detail: sizes)
    out_of_time,            // nothing could be read within the time budget
    nothing_to_draw,        // the file holds no triangles and no points
    write_failed,  // the output picture could not be written (detail: the system's message)
};

struct ReadError {
    ErrorKind kind;
    std::string detail;
};

// Thrown inside a reader and caught at its boundary, which turns it into a ReadError value.
struct ReadFailure : std::runtime_error {
    ReadError error;
    explicit ReadFailure(ErrorKind kind, std::string detail = {})
        : std::runtime_error(detail), error{kind, std::move(detail)} {}
};

// The user's text for an error: one line, no trailing full stop needed by callers. The detail
// is quoted short: file managers log what a thumbnailer writes.
std::string describe(const ReadError& error);

// At most about QUOTE_BYTES of `text`: its beginning and its end around "…" when it is longer,
// cut between UTF-8 characters.
inline constexpr std::size_t QUOTE_BYTES = 80;
std::string short_quote(std::string_view text);

}  // namespace vorn::thumb
