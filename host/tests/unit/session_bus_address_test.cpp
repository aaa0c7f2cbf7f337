/*
 * Checks which session bus addresses `unusable_bus_address` objects to, and with which reason: a
 * socket path directly in the root folder, or a path with no socket behind it. One socket is
 * really bound in a scratch folder, and the other addresses are built around it or need no file.
 * An expected `nullopt` means that the address is left alone.
 */
#include "session_bus_address.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "test_support.h"

namespace vorn {
namespace {

// A listening Unix socket at `path`, closed (and removed with its folder) by the test.
int bound_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the structure was zeroed, so the path
    // stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

TEST(SessionBusAddress, SocketsInTheRootFolderAndMissingSocketsAreKeptFromTheWebView) {
    test::ScratchDir dir;
    const std::string bus = dir / "bus";
    const int fd = bound_socket(bus);
    // A file that exists but is no socket counts as missing.
    const std::string not_a_socket = dir.write("plain", "");
    const std::string root =
        "names a socket in the root folder, where the web view's sandbox "
        "would create files";
    const std::string missing = "names a socket that does not exist";

    // Root paths are recognised after unescaping and tidying: `/tmp/../bus` and `%2fbus` both come
    // to `/bus`. In a list one bad entry is enough, even after a good one. In `"unix:path=" + dir
    // / "gone"` the slash binds first, so the full path is joined before the prefix is added.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"unix:path=" + bus, std::nullopt},
        {"unix:path=" + bus + ",guid=0123456789abcdef0123456789abcdef", std::nullopt},
        {"unix:abstract=/tmp/dbus-x;unix:path=" + bus, std::nullopt},
        {"unix:abstract=/bus", std::nullopt},
        {"tcp:host=localhost,port=1234", std::nullopt},
        {"disabled:", std::nullopt},
        {"", std::nullopt},
        {"unix:path=", std::nullopt},
        {"unix:path=/vorn-missing-bus", root},
        {"unix:guid=0123,path=/bus", root},
        {"unix:path=//bus", root},
        {"unix:path=/tmp/../bus", root},
        {"unix:path=/./bus", root},
        {"unix:path=%2fbus", root},  // escaped "/"
        {"unix:abstract=/tmp/dbus-x;unix:path=/bus", root},
        {"unix:path=" + dir / "gone/bus", missing},
        {"unix:path=" + dir / "gone", missing},
        {"unix:path=" + not_a_socket, missing},
        {"unix:path=" + bus + ";unix:path=" + dir / "gone", missing},
    };
    for (const auto& [address, why] : cases)
        EXPECT_EQ(unusable_bus_address(address), why) << address;
    ::close(fd);
}

}  // namespace
}  // namespace vorn
