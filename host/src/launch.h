// The launch file: found among the process arguments at start-up, handed to the UI once.
#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "texts.h"

namespace vorn {

// The first argument after the program path that names an existing file with a supported
// extension.
std::optional<std::string> find_model_argument(std::span<const std::string> args);

// For a launch whose arguments gave no launch file: the window's line on why each argument was
// not opened; nothing when there were none.
std::optional<std::string> launch_refusal(std::span<const std::string> args);

class LaunchArg {
  public:
    explicit LaunchArg(std::optional<std::string> path) : path_(std::move(path)) {}

    // Runs `use` with the path taken out (absent from then on) while the lock is held. A `use`
    // that throws poisons the lock: every later call answers the poisoned-lock error.
    template <typename Use>
    auto with_taken_path(Use&& use)
        -> std::expected<decltype(use(std::optional<std::string>{})), std::string>;

  private:
    std::mutex mutex_;
    bool poisoned_ = false;
    std::optional<std::string> path_;
};

template <typename Use>
auto LaunchArg::with_taken_path(Use&& use)
    -> std::expected<decltype(use(std::optional<std::string>{})), std::string> {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(std::string(texts::POISONED_LOCK));
    auto path = std::exchange(path_, std::nullopt);
    try {
        return use(std::move(path));
    } catch (...) {
        poisoned_ = true;
        throw;
    }
}

}  // namespace vorn
