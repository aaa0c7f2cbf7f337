#include "shell_open.h"

#include <filesystem>
#include <system_error>

#include "read_file.h"

namespace vorn {

bool shell_open(Shell& shell, std::string_view target) {
    if (target.find('\0') != std::string_view::npos) return false;
    if (shell.open_with_default_handler(target)) return true;
    // A relative or unnormalised path that the handler refused may work in its absolute form.
    std::error_code error;
    const std::filesystem::path path = native_path(target);
    if (!std::filesystem::exists(path, error) || error) return false;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) return false;
    return shell.open_with_default_handler(path_text(absolute.lexically_normal()));
}

}  // namespace vorn
