/*
 * Goes through a D-Bus address list entry by entry and returns the reason for the first entry that
 * cannot be used. Entries that yield no socket path are passed over, and a good entry does not end
 * the search. The answer depends on the file system at the time of the call.
 */
#include "session_bus_address.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vorn {
namespace {

// D-Bus escapes bytes in address values as %XX.
std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A percent sign without two characters after it is copied as it stands.
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string hex(value.substr(i + 1, 2));
            char* end = nullptr;
            const long byte = std::strtol(hex.c_str(), &end, 16);
            // Both characters must have been consumed: "%2F" becomes "/", but "%4G" stops after
            // the 4 and stays literal.
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// The socket path of a "unix:key=value,..." entry, or nothing.
std::optional<std::filesystem::path> socket_path(std::string_view unix_address) {
    std::string_view rest = unix_address.substr(unix_address.find(':') + 1);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        // Unescaped only after the split at commas, so a "%2C" inside the path does not end the
        // value.
        if (pair.starts_with("path=")) return std::filesystem::path(unescape(pair.substr(5)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> unusable_bus_address(std::string_view address) {
    while (!address.empty()) {
        const std::size_t semicolon = address.find(';');
        const std::string_view one = address.substr(0, semicolon);
        const auto socket = one.starts_with("unix:") ? socket_path(one) : std::nullopt;
        if (socket && !socket->empty()) {
            // Normalised first, so "/tmp/../bus" is compared as "/bus". This comes before the
            // existence test, so even a live socket there is refused.
            if (socket->is_absolute() && socket->lexically_normal().parent_path() == "/")
                return "names a socket in the root folder, where the web view's sandbox would "
                       "create files";
            std::error_code error;
            // With the error_code overload, a path that cannot be examined counts as no socket
            // instead of throwing.
            if (!std::filesystem::is_socket(*socket, error))
                return "names a socket that does not exist";
        }
        if (semicolon == std::string_view::npos) break;
        address.remove_prefix(semicolon + 1);
    }
    return std::nullopt;
}

}  // namespace vorn
