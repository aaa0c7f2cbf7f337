#include "model_file.h"

#include "base64.h"
#include "platform/system.h"
#include "read_file.h"
#include "texts.h"
#include "utf8.h"

namespace vorn {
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

bool is_supported_model_path(std::string_view path) { return model_format_of(path) != nullptr; }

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
