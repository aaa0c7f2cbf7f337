// What the host knows about model files: the supported extensions, the two path tests and the
// routine that reads a file into the record the UI receives.
#pragma once

#include <expected>
#include <stop_token>
#include <string>
#include <string_view>

#include "model_formats.h"  // MODEL_EXTENSIONS, generated from the format table

namespace vorn {

// The record sent to the UI for a loaded file; on the wire a JSON object with exactly
// fileName, filePath and data, in that order.
struct ModelFile {
    std::string file_name;
    std::string file_path;
    std::string data;  // the whole file as standard padded base64
};

// Paths are the bytes the process received (UTF-8 on the desktops we run on).
// Whether the lower-cased path ends in "." + one of MODEL_EXTENSIONS. The UI takes the text after
// the last dot of the file name instead, so a name without a dot ("stl") passes there and fails
// here; the two rules differ on purpose.
bool is_supported_model_path(std::string_view path);
// Once `stop` is requested, the read or its encoding is given up: the error is
// texts::LOAD_REPLACED and the file's bytes are let go at once.
std::expected<ModelFile, std::string> build_model_file(std::string_view path,
                                                       std::stop_token stop = {});
using ModelRead = std::expected<ModelFile, std::string>;

// The fileName of a ModelFile: the path's last component, trailing separators ignored, with
// U+FFFD for bytes that are not UTF-8; "model" when there is none ("", "/", a path ending in
// "..").
std::string model_file_name(std::string_view path);

}  // namespace vorn
