#include "model_file.h"

#include "base64.h"
#include "platform/system.h"
#include "read_file.h"
#include "texts.h"
#include "utf8.h"

namespace vorn {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string model_file_name(std::string_view path) {
    const std::size_t prefix = path_root_length(path);
    std::size_t end = path.size();
    while (end > prefix && is_path_separator(path[end - 1])) --end;
    std::size_t start = end;
    while (start > prefix && !is_path_separator(path[start - 1])) --start;
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return "model";
    // Shown on the screen, where bytes that are not UTF-8 cannot be: the rest of the name, its
    // extension above all, still says what the file is.
    return to_valid_utf8(name);
}

// Full Unicode lower-casing gives the same answer as ASCII lower-casing of the path's end: the
// extensions are ASCII letters and digits and a dot, no character outside ASCII lower-cases to
// any of them (the Kelvin sign lower-cases to "k" and "İ" to "i" plus a combining dot, neither of
// which can end one of these extensions), and UTF-8 never puts ASCII bytes inside a multi-byte
// character.
bool is_supported_model_path(std::string_view path) {
    for (const std::string_view extension : MODEL_EXTENSIONS) {
        const std::size_t length = extension.size() + 1;
        if (path.size() < length) continue;
        const std::string_view tail = path.substr(path.size() - length);
        if (tail[0] != '.') continue;
        bool same = true;
        for (std::size_t i = 0; i < extension.size(); ++i)
            same = same && ascii_lower(tail[i + 1]) == extension[i];
        if (same) return true;
    }
    return false;
}

std::expected<ModelFile, std::string> build_model_file(std::string_view path,
                                                       std::stop_token stop) {
    const auto replaced = [] { return std::unexpected(std::string(texts::LOAD_REPLACED)); };
    if (stop.stop_requested()) return replaced();
    std::string file_name = model_file_name(path);
    auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto data = base64_encode(bytes->bytes(), stop);
    if (!data) return replaced();
    return ModelFile{std::move(file_name), to_valid_utf8(path), std::move(*data)};
}

}  // namespace vorn
