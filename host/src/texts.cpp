#include "texts.h"

namespace vorn::texts {

std::string command_failed(std::string_view reason) {
    return "The command failed: " + std::string(reason);
}

std::string invalid_request(std::string_view reason) {
    return std::string(INVALID_REQUEST) + ": " + std::string(reason);
}

std::string unknown_command(std::string_view name) {
    return "Unknown command: " + std::string(name);
}

std::string invalid_argument(std::string_view command, std::string_view key) {
    return "Invalid arguments for " + std::string(command) + ": " + std::string(key) +
           " must be a string";
}

std::string only_origin_served(std::string_view origin) {
    return "Only " + std::string(origin) + " is served.";
}

std::string os_error(std::string_view system_message, int code) {
    return std::string(system_message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace vorn::texts
