#include "launch.h"

#include "model_file.h"

namespace vorn {

std::optional<std::string> find_model_argument(std::span<const std::string> args) {
    if (args.empty()) return std::nullopt;
    for (const std::string& arg : args.subspan(1)) {
        if (is_supported_model_path(arg) && is_existing_file(arg)) return arg;
    }
    return std::nullopt;
}

}  // namespace vorn
