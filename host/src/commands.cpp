#include "commands.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "model_file.h"
#include "shell_open.h"

namespace vorn {
namespace {

constexpr std::string_view FILE_NOT_FOUND = "File not found.";
constexpr std::string_view UNSUPPORTED_FILE_TYPE = "Unsupported file type.";
constexpr std::string_view UNRESOLVED_DIALOG_PATH = "Could not resolve selected file path";
constexpr std::string_view ORIGINAL_PATH_UNAVAILABLE = "The original file path is not available.";
constexpr std::string_view ONLY_HTTPS = "Only https links can be opened.";
constexpr std::string_view IO_ERROR = "IO error";
constexpr std::string_view MODEL_FILTER_NAME = "3D Models";
constexpr std::string_view NO_ANSWER = "The command ended without an answer.";

CommandResult failure(std::string_view text) { return std::unexpected(std::string(text)); }

Json to_wire(ModelFile&& model) {
    Json record = Json::object();
    record["fileName"] = std::move(model.file_name);
    record["filePath"] = std::move(model.file_path);
    record["data"] = std::move(model.data);
    return record;
}

CommandResult model_result(std::expected<ModelFile, std::string>&& built) {
    if (!built) return std::unexpected(std::move(built.error()));
    return to_wire(std::move(*built));
}

// Every way a model file reaches the page reads it here, after the memory check.
CommandResult read_model(const std::string& path, const AvailableMemory& available) {
    if (auto refusal = memory_refusal(path, available)) return std::unexpected(std::move(*refusal));
    return model_result(build_model_file(path));
}

// Answers once; the one place where a failure that escaped a command body becomes its reply.
class OnceReply {
  public:
    explicit OnceReply(Reply reply) : reply_(std::move(reply)) {}
    OnceReply(const OnceReply&) = delete;
    OnceReply& operator=(const OnceReply&) = delete;
    // A shell that drops the dialog's callback unanswered must not leave the page waiting.
    ~OnceReply() {
        try {
            (*this)(failure(NO_ANSWER));
        } catch (...) {
        }
    }

    void operator()(CommandResult result) {
        if (!reply_) return;
        Reply reply = std::exchange(reply_, nullptr);
        reply(std::move(result));
    }

    template <typename Body>
    void run(Body&& body) {
        try {
            body();
        } catch (const std::exception& error) {
            (*this)(std::unexpected(std::string("The command failed: ") + error.what()));
        } catch (...) {
            (*this)(failure("The command failed."));
        }
    }

  private:
    Reply reply_;
};

CommandResult get_launch_model(LaunchArg& launch_arg, const AvailableMemory& available) {
    auto taken =
        launch_arg.with_taken_path([&available](std::optional<std::string> path) -> CommandResult {
            if (!path || !is_existing_file(*path)) return Json(nullptr);
            return read_model(*path, available);
        });
    if (!taken) return std::unexpected(std::move(taken.error()));
    return std::move(*taken);
}

CommandResult read_model_path(const std::string& file_path, const AvailableMemory& available) {
    if (!is_existing_file(file_path)) return failure(FILE_NOT_FOUND);
    if (!is_supported_model_path(file_path)) return failure(UNSUPPORTED_FILE_TYPE);
    return read_model(file_path, available);
}

void open_model_file(Shell& shell, const AvailableMemory& available,
                     const std::shared_ptr<OnceReply>& reply) {
    const DialogFilter filter{std::string(MODEL_FILTER_NAME), MODEL_EXTENSIONS};
    shell.show_open_dialog(filter, [reply, available](DialogResult picked) {
        reply->run([&] {
            if (std::holds_alternative<DialogCancelled>(picked)) return (*reply)(Json(nullptr));
            if (std::holds_alternative<DialogPickedUri>(picked))
                return (*reply)(failure(UNRESOLVED_DIALOG_PATH));
            (*reply)(read_model(std::get<DialogPickedPath>(picked).path, available));
        });
    });
}

CommandResult open_in_default_app(Shell& shell, const std::string& file_path) {
    if (!is_existing_file(file_path)) return failure(ORIGINAL_PATH_UNAVAILABLE);
    if (!shell_open(shell, file_path)) return failure(IO_ERROR);
    return Json(nullptr);
}

CommandResult open_url(Shell& shell, const std::string& url) {
    constexpr std::string_view HTTPS = "https://";
    if (url.size() < HTTPS.size() || url.compare(0, HTTPS.size(), HTTPS) != 0)
        return failure(ONLY_HTTPS);
    if (!shell_open(shell, url)) return failure(IO_ERROR);
    return Json(nullptr);
}

// The string argument `key` of `args`, or nothing when it is missing or not a string.
const std::string* string_argument(const Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    const auto found = args.find(key);
    if (found == args.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

std::string invalid_argument_text(std::string_view command, std::string_view key) {
    return "Invalid arguments for " + std::string(command) + ": " + std::string(key) +
           " must be a string";
}

}  // namespace

void dispatch(std::string_view name, const Json& args, CommandContext& context, Reply reply) {
    auto once = std::make_shared<OnceReply>(std::move(reply));
    const auto with_string = [&](std::string_view key, auto&& body) {
        const std::string* value = string_argument(args, key);
        if (value == nullptr) return (*once)(std::unexpected(invalid_argument_text(name, key)));
        once->run([&] { (*once)(body(*value)); });
    };

    if (name == GET_LAUNCH_MODEL) {
        once->run([&] { (*once)(get_launch_model(context.launch_arg, context.available_memory)); });
    } else if (name == READ_MODEL_PATH) {
        with_string("filePath", [&](const std::string& path) {
            return read_model_path(path, context.available_memory);
        });
    } else if (name == OPEN_MODEL_FILE) {
        once->run([&] { open_model_file(context.shell, context.available_memory, once); });
    } else if (name == OPEN_IN_DEFAULT_APP) {
        with_string("filePath", [&](const std::string& path) {
            return open_in_default_app(context.shell, path);
        });
    } else if (name == OPEN_URL) {
        with_string("url", [&](const std::string& url) { return open_url(context.shell, url); });
    } else {
        (*once)(std::unexpected("Unknown command: " + std::string(name)));
    }
}

}  // namespace vorn
