/*
 * Explains why a launch's arguments opened nothing. The first few arguments each get a reason, and
 * the joined reasons are given two different openings, one for the terminal and one for the
 * window. A separate function sends a text to the page as an event.
 */
#include "unopened_arguments.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "bridge_protocol.h"
#include "bridge_words.h"
#include "config.h"
#include "model_file.h"
#include "texts.h"

namespace vorn {
namespace {

// A launch from a folder full of files can name thousands; the line stays readable.
constexpr std::size_t MAX_NAMED = 3;

std::string supported_types() {
    std::string list;
    for (std::size_t i = 0; i < MODEL_EXTENSIONS.size(); ++i) {
        // The last separator differs: three entries a, b and c give "A, B or C".
        if (i > 0) list += i + 1 == MODEL_EXTENSIONS.size() ? " or " : ", ";
        for (const char c : MODEL_EXTENSIONS[i])
            list += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return list;
}

bool is_folder(const std::string& path) {
    std::error_code error;
    // With the error code overload a failed lookup gives false instead of throwing, so a missing
    // path counts as no folder.
    return std::filesystem::is_directory(std::filesystem::path(path), error);
}

std::string reason(const std::string& typed, const std::string& resolved) {
    // JSON quoting keeps control characters and broken UTF-8 out of the terminal.
    const std::string name = to_json_text(Json(typed));
    // The folder test comes first, so a folder is reported as one whatever its name looks like.
    if (is_folder(resolved)) return texts::is_a_folder(name);
    if (!is_supported_model_path(resolved)) return texts::not_a_model_file(name, supported_types());
    return texts::was_not_found(name);
}

}  // namespace

std::optional<UnopenedNote> unopened_arguments_note(std::span<const std::string> typed,
                                                    std::span<const std::string> resolved) {
    if (typed.empty()) return std::nullopt;
    std::string reasons;
    for (std::size_t i = 0; i < typed.size() && i < MAX_NAMED; ++i) {
        if (i > 0) reasons += "; ";
        // If resolved is shorter than typed, the typed text stands in for the missing path.
        reasons += reason(typed[i], i < resolved.size() ? resolved[i] : typed[i]);
    }
    // With five arguments, three are named and and_more is given 2.
    if (typed.size() > MAX_NAMED) reasons += "; " + texts::and_more(typed.size() - MAX_NAMED);
    return UnopenedNote{texts::nothing_opened(PRODUCT.name) + reasons + ".",
                        std::string(texts::NOTHING_OPENED) + reasons + "."};
}

void show_refusal(Shell& shell, std::string_view text) {
    shell.emit_event(event::REFUSAL, to_json_text(Json(text)));
}

}  // namespace vorn
