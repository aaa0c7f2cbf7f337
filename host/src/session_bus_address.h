// The session bus address as the web view's sandbox would use it.
//
// WebKitGTK (2.50) starts its D-Bus proxy inside bubblewrap with the folder of the session bus
// socket bound read-write at the same place, and two states of that address go wrong:
// - the folder is the root folder: the proxy's sandbox root is then the real one, and bubblewrap
//   creates the mount point of the proxy's "/.flatpak-info" on the real root, a 0-byte
//   /.flatpak-info left behind (when run as root); from then on WebKit and GLib believe they run
//   inside Flatpak and no window shows;
// - the folder does not exist: bubblewrap cannot bind it, the proxy does not start, and WebKit
//   ends the whole program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Why the address (";"-separated entries) must not reach the web view: a "unix:" entry whose
// "path=" socket lies directly in the root folder ("/bus", "//bus", "/tmp/../bus") or does not
// exist as a socket. Nothing when it may be used as it is (abstract and TCP addresses name no
// folder).
std::optional<std::string> unusable_bus_address(std::string_view address);

// What the address is replaced by then: GLib refuses it at once, without starting a bus of its
// own (as an unset address would, through dbus-launch), and the web view's sandbox binds nothing
// for it. The program then runs alone, as it does without any session bus.
inline constexpr const char* DISABLED_BUS_ADDRESS = "disabled:";

}  // namespace vorn
