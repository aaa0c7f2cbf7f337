// The UI's host commands and the one dispatch that runs them.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "launch.h"
#include "shell.h"

namespace vorn {

// A command answers once: a JSON result (null for "nothing") or the plain error text.
using CommandResult = std::expected<nlohmann::json, std::string>;
using Reply = std::function<void(CommandResult)>;

struct CommandContext {
    LaunchArg& launch_arg;
    Shell& shell;
};

// Runs the command `name` with the argument record `args` and answers through `reply`, exactly
// once, possibly later (the open dialog answers when it closes). Unknown names and missing or
// non-string arguments are refused with the bridge's own error and run no command body.
void dispatch(std::string_view name, const nlohmann::json& args, CommandContext& context,
              Reply reply);

}  // namespace vorn
