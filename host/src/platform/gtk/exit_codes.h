// The process's exit codes.
#pragma once

namespace vorn::gtk {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_STARTUP_FAILED = 101;

}  // namespace vorn::gtk
