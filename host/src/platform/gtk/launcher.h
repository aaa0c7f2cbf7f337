// Opening a file or a link with the desktop's default handler.
#pragma once

#include <string_view>

namespace vorn::gtk {

// One attempt to hand `target` (an https link or a file path) to its default application;
// true when the desktop accepted it. Does not wait for the application.
bool launch_default_handler(std::string_view target);

}  // namespace vorn::gtk
