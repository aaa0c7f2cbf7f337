// Running a piece of work on a thread of its own with a chosen stack size.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace vorn {

// Runs `work` on a new thread whose stack is `bytes` long and waits for it. The error is
// "unable to create thread with <size> stack: <reason>" when the thread cannot be started, or
// the text of an exception that escaped `work`.
std::expected<void, std::string> run_with_stack(std::size_t bytes, std::function<void()> work);

}  // namespace vorn
