#include "commands.h"

#include <array>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

#include "answer_once.h"
#include "model_file.h"
#include "picture.h"
#include "read_file.h"
#include "shell_open.h"
#include "texts.h"
#include "unopened_arguments.h"
#include "utf8.h"

namespace vorn {
namespace {

CommandResult failure(std::string_view text) { return std::unexpected(std::string(text)); }

Json to_wire(ModelFile&& model) {
    Json record = Json::object();
    record[key::FILE_NAME] = std::move(model.file_name);
    record[key::FILE_PATH] = std::move(model.file_path);
    record[key::DATA] = std::move(model.data);
    return record;
}

CommandResult model_result(std::expected<ModelFile, std::string>&& built) {
    if (!built) return std::unexpected(std::move(built.error()));
    return to_wire(std::move(*built));
}

// A model on its way to the page: from now on the page may read the files beside it, and no
// longer those of the model before. Runs on the thread that answers the page.
void open_side_files(SideFileAccess* side_files, const std::string& path,
                     const CommandResult& result) {
    if (side_files == nullptr || !result || !result->is_object()) return;
    side_files->open_for(path, result->at(key::FILE_PATH).get<std::string>());
}

// The reply of one call: answered once, and with NO_ANSWER when a shell drops the dialog's
// callback unanswered, so that the page is never left waiting.
using OnceReply = AnswerOnce<CommandResult>;

// Runs a command body: the one place where a failure that escaped it becomes the call's reply.
template <typename Body>
void run_answering(OnceReply& reply, Body&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        reply(failure(texts::OUT_OF_MEMORY));
    } catch (const std::exception& error) {
        reply(std::unexpected(texts::command_failed(error.what())));
    } catch (...) {
        reply(failure(texts::COMMAND_FAILED));
    }
}

// The record of a file whose bytes the page fetches by the model route: everything of a ModelFile
// but its data, with the route and the file's size in its place.
CommandResult route_result(const std::string& path, const AvailableMemory& available,
                           ModelRouteAccess* model_route, const std::stop_token& stop) {
    if (stop.stop_requested()) return failure(texts::LOAD_REPLACED);
    if (model_route == nullptr) return failure(texts::NO_MODEL_ROUTE);
    if (auto refusal = memory_refusal(path, available)) return std::unexpected(std::move(*refusal));
    auto offer = model_route->offer(path);
    if (!offer) return std::unexpected(std::move(offer.error()));
    Json record = Json::object();
    record[key::FILE_NAME] = model_file_name(path);
    record[key::FILE_PATH] = to_valid_utf8(path);
    record[key::ROUTE] = std::move(offer->route);
    record[key::SIZE] = offer->size;
    return record;
}

// How the page asked for the file's bytes: inside the answer as base64 (the commands' own
// record), or by the model route.
enum class Road { record, route };

// Reads the model file in the context's background and answers with it there. The result
// travels from the reading thread to the answering one in `result`, touched by one at a time.
void read_in_background(const std::string& path, CommandContext& context,
                        const std::shared_ptr<OnceReply>& reply, std::stop_token stop, Road road) {
    auto result = std::make_shared<CommandResult>(failure(texts::NO_ANSWER));
    context.background(
        [result, path, available = context.available_memory, model_route = context.model_route,
         road, stop = std::move(stop)] {
            OnceReply keep([&result](CommandResult done) { *result = std::move(done); });
            run_answering(keep, [&] {
                if (road == Road::route)
                    return keep(route_result(path, available, model_route, stop));
                keep(model_result(read_model_file(path, available, stop)));
            });
        },
        [result, reply, path, side_files = context.side_files, paths = &context.page_paths] {
            // The record's filePath is this text already: the page may send it back.
            if (*result) paths->hand_out(path);
            open_side_files(side_files, path, *result);
            (*reply)(std::move(*result));
        });
}

// The path is taken here, on the answering thread; the file is read in the background.
void get_launch_model(CommandContext& context, const std::shared_ptr<OnceReply>& reply,
                      std::stop_token stop, Road road) {
    auto taken =
        context.launch_arg.with_taken_path([](std::optional<std::string> path) { return path; });
    if (!taken) return (*reply)(std::unexpected(std::move(taken.error())));
    if (*taken && is_existing_file(**taken))
        return read_in_background(**taken, context, reply, std::move(stop), road);
    if (*taken) {
        // Gone since start-up: the window says so, as for a launch file missing from the start.
        const std::span<const std::string> gone(&**taken, 1);
        if (auto note = unopened_arguments_note(gone, gone))
            show_refusal(context.shell, note->window);
    }
    (*reply)(Json(nullptr));
}

void read_model_path(const std::string& file_path, CommandContext& context,
                     const std::shared_ptr<OnceReply>& reply, std::stop_token stop, Road road) {
    const std::string path = context.page_paths.path_of(file_path);
    if (!is_existing_file(path)) return (*reply)(failure(texts::FILE_NOT_FOUND));
    if (!is_supported_model_path(path)) return (*reply)(failure(texts::UNSUPPORTED_FILE_TYPE));
    read_in_background(path, context, reply, std::move(stop), road);
}

// A dialog's answer: cancel is null and a location without a local path is refused; a path goes
// to `use`, which answers.
template <typename UsePath>
void answer_picked(OnceReply& reply, const DialogResult& picked, UsePath&& use) {
    run_answering(reply, [&] {
        if (std::holds_alternative<DialogCancelled>(picked)) {
            reply(Json(nullptr));
        } else if (std::holds_alternative<DialogPickedUri>(picked)) {
            reply(failure(texts::UNRESOLVED_DIALOG_PATH));
        } else {
            use(std::get<DialogPickedPath>(picked).path);
        }
    });
}

void open_model_file(CommandContext& context, const std::shared_ptr<OnceReply>& reply,
                     std::stop_token stop, Road road) {
    const OpenDialogSettings settings{
        std::string(texts::OPEN_DIALOG_TITLE),
        DialogFilter{std::string(texts::MODEL_FILTER_NAME), MODEL_EXTENSIONS}};
    // The context outlives every call it runs (it lives as long as the application).
    context.shell.show_open_dialog(settings,
                                   [&context, reply, stop, road](const DialogResult& picked) {
                                       answer_picked(*reply, picked, [&](const std::string& path) {
                                           read_in_background(path, context, reply, stop, road);
                                       });
                                   });
}

// Everything the page hands over is checked before the dialog shows; the path comes only from
// the dialog.
void save_picture(Shell& shell, const std::string& file_name, const std::string& data,
                  const std::shared_ptr<OnceReply>& reply) {
    if (!is_plain_file_name(file_name)) return (*reply)(failure(texts::PICTURE_NAME_NOT_PLAIN));
    auto png = png_bytes(data);
    if (!png) return (*reply)(failure(texts::ONLY_PNG));
    static constexpr std::array<std::string_view, 1> PNG_EXTENSIONS = {"png"};
    // Filled field by field: GCC 12 warns of a braced list of nested strings here.
    SaveDialogSettings settings;
    settings.title = texts::SAVE_PICTURE_TITLE;
    settings.filter.name = texts::PICTURE_FILTER_NAME;
    settings.filter.extensions = PNG_EXTENSIONS;
    settings.suggested_name = file_name;
    auto bytes = std::make_shared<std::vector<std::byte>>(std::move(*png));
    shell.show_save_dialog(settings, [reply, bytes](const DialogResult& picked) {
        answer_picked(*reply, picked, [&](const std::string& path) {
            auto written = write_whole_file(path, *bytes);
            if (!written) return (*reply)(std::unexpected(std::move(written.error())));
            (*reply)(Json(path));
        });
    });
}

CommandResult open_in_default_app(Shell& shell, const std::string& file_path) {
    if (!is_existing_file(file_path)) return failure(texts::ORIGINAL_PATH_UNAVAILABLE);
    if (!shell_open(shell, file_path)) return failure(texts::IO_ERROR);
    return Json(nullptr);
}

CommandResult open_url(Shell& shell, const std::string& url) {
    constexpr std::string_view HTTPS = "https://";
    if (url.size() < HTTPS.size() || url.compare(0, HTTPS.size(), HTTPS) != 0)
        return failure(texts::ONLY_HTTPS);
    if (!shell_open(shell, url)) return failure(texts::IO_ERROR);
    return Json(nullptr);
}

CommandResult side_file_route(const CommandContext& context, const std::string& record_path) {
    if (context.side_files == nullptr) return Json(nullptr);
    auto route = context.side_files->route_of(record_path);
    return route ? Json(std::move(*route)) : Json(nullptr);
}

// The string argument `key` of `args`, or nothing when it is missing or not a string.
const std::string* string_argument(const Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    const auto found = args.find(key);
    if (found == args.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

// `byRoute: true` asks for the model route instead of the base64 record; anything else, or
// nothing, keeps the record.
Road road_of(const Json& args) {
    if (!args.is_object()) return Road::record;
    const auto found = args.find(key::BY_ROUTE);
    return found != args.end() && found->is_boolean() && found->get<bool>() ? Road::route
                                                                            : Road::record;
}

}  // namespace

ModelRead read_model_file(const std::string& path, const AvailableMemory& available,
                          std::stop_token stop) {
    if (auto refusal = memory_refusal(path, available)) return std::unexpected(std::move(*refusal));
    return build_model_file(path, std::move(stop));
}

void run_here(Task work, Task then) {
    work();
    then();
}

void dispatch(std::string_view name, const Json& args, CommandContext& context, Reply reply,
              std::stop_token stop) {
    auto once = std::make_shared<OnceReply>(std::move(reply),
                                            OnceReply::Fallback{failure(texts::NO_ANSWER)});
    const auto with_string = [&](std::string_view key, auto&& body) {
        const std::string* value = string_argument(args, key);
        if (value == nullptr) {
            (*once)(std::unexpected(texts::invalid_argument(name, key)));
            return;
        }
        run_answering(*once, [&] { body(*value); });
    };

    if (name == command::GET_LAUNCH_MODEL) {
        run_answering(*once, [&] { get_launch_model(context, once, stop, road_of(args)); });
    } else if (name == command::READ_MODEL_PATH) {
        with_string(key::FILE_PATH, [&](const std::string& path) {
            read_model_path(path, context, once, stop, road_of(args));
        });
    } else if (name == command::OPEN_MODEL_FILE) {
        run_answering(*once, [&] { open_model_file(context, once, stop, road_of(args)); });
    } else if (name == command::OPEN_IN_DEFAULT_APP) {
        with_string(key::FILE_PATH, [&](const std::string& path) {
            (*once)(open_in_default_app(context.shell, context.page_paths.path_of(path)));
        });
    } else if (name == command::OPEN_URL) {
        with_string(key::URL,
                    [&](const std::string& url) { (*once)(open_url(context.shell, url)); });
    } else if (name == command::SAVE_PICTURE) {
        const std::string* file_name = string_argument(args, key::FILE_NAME);
        const std::string* data = string_argument(args, key::DATA);
        if (file_name == nullptr || data == nullptr) {
            (*once)(std::unexpected(
                texts::invalid_argument(name, file_name ? key::DATA : key::FILE_NAME)));
            return;
        }
        run_answering(*once, [&] { save_picture(context.shell, *file_name, *data, once); });
    } else if (name == command::SIDE_FILE_ROUTE) {
        with_string(key::FILE_PATH,
                    [&](const std::string& path) { (*once)(side_file_route(context, path)); });
    } else {
        (*once)(std::unexpected(texts::unknown_command(name)));
    }
}

}  // namespace vorn
