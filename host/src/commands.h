// The UI's host commands and the one dispatch that runs them.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>

#include "bridge_words.h"  // command::, event::, key::, generated from the bridge's table
#include "launch.h"
#include "memory_budget.h"
#include "model_file.h"
#include "model_route_access.h"
#include "page_paths.h"
#include "platform/system.h"
#include "shell.h"
#include "side_file_access.h"

namespace vorn {

// JSON values of the bridge keep their keys in insertion order, so a ModelFile goes out as
// fileName, filePath, data.
using Json = nlohmann::ordered_json;

// A command answers once: a JSON result (null for "nothing") or the plain error text.
using CommandResult = std::expected<Json, std::string>;
using Reply = std::function<void(CommandResult)>;

// Runs `work` away from the thread that answers the page, then `then` back on that thread. The
// plain form runs both at once, here.
using Task = std::function<void()>;
using Background = std::function<void(Task work, Task then)>;
void run_here(Task work, Task then);

struct CommandContext {
    LaunchArg& launch_arg;
    Shell& shell;
    // Asked before each model file is read; tests hand in a figure of their own.
    AvailableMemory available_memory = machine_available_memory;
    // Where files from a second launch or the dialog are read and encoded, so that the page's
    // next calls (a newer load's cancel among them) are heard meanwhile.
    Background background = run_here;
    // Lets the page read the files beside each model handed out; none where the shell serves no
    // side files.
    SideFileAccess* side_files = nullptr;
    // Hands the page the one-time route of a model file's raw bytes, for the loads that ask for
    // it (`byRoute: true`); none where the shell serves no such route.
    ModelRouteAccess* model_route = nullptr;
    // The paths handed to the page, for the texts it sends back to name the same files.
    PagePaths page_paths{};
};

// Every way a model file reaches the page reads it here: the memory check, then the read and
// its encoding, given up once `stop` is requested.
ModelRead read_model_file(const std::string& path, const AvailableMemory& available,
                          std::stop_token stop);

// Runs the command `name` with the argument record `args` and answers through `reply`, exactly
// once, possibly later (the open dialog answers when it closes). Unknown names and missing or
// non-string arguments are refused with the bridge's own error and run no command body. Once
// `stop` is requested, a model file still being read or encoded is given up and the call answers
// texts::LOAD_REPLACED. The three commands that answer a model file (get_launch_model,
// read_model_path, open_model_file) answer with the route of its raw bytes instead of its base64
// when `args` holds `byRoute: true`: {fileName, filePath, route, size}. save_picture saves a PNG
// of the view that the page hands over (`data`, base64) where the user picks in the save dialog,
// which suggests `fileName`, and answers the path written, or null when cancelled.
// side_file_route answers, for the `filePath` of a model record just received, the route of that
// model's side files, or null once another model has been handed out (or when its folder could
// not be opened).
void dispatch(std::string_view name, const Json& args, CommandContext& context, Reply reply,
              std::stop_token stop = {});

}  // namespace vorn
