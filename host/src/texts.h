// Every text of the host that reaches the user: the commands' errors, which the page shows in its
// status line as they are, the bridge's refusals, the dialogs' filter names and the read and
// write errors' form. Fixed English, in one place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::texts {

inline constexpr std::string_view FILE_NOT_FOUND = "File not found.";
// With a full stop, unlike the screen's refusal of a dropped file ("Unsupported file type") and
// the import's ("Unsupported file type: .txt"): the three texts differ on purpose.
inline constexpr std::string_view UNSUPPORTED_FILE_TYPE = "Unsupported file type.";
inline constexpr std::string_view UNRESOLVED_DIALOG_PATH = "Could not resolve selected file path";
inline constexpr std::string_view ORIGINAL_PATH_UNAVAILABLE =
    "The original file path is not available.";
inline constexpr std::string_view ONLY_HTTPS = "Only https links can be opened.";
inline constexpr std::string_view IO_ERROR = "IO error";
inline constexpr std::string_view POISONED_LOCK = "poisoned lock: another task failed inside";
inline constexpr std::string_view MODEL_FILTER_NAME = "3D Models";
inline constexpr std::string_view OPEN_DIALOG_TITLE = "Open a 3D model";

// The picture of the view: the save dialog's title and filter name and the refusals of what the
// page hands over.
inline constexpr std::string_view PICTURE_FILTER_NAME = "PNG Images";
inline constexpr std::string_view SAVE_PICTURE_TITLE = "Save picture";
inline constexpr std::string_view ONLY_PNG = "Only PNG pictures can be saved.";
inline constexpr std::string_view PICTURE_NAME_NOT_PLAIN =
    "The picture's name must be a file name without a folder.";

// A command body that ended without answering, or failed in a way no command expects.
inline constexpr std::string_view NO_ANSWER = "The command ended without an answer.";
inline constexpr std::string_view COMMAND_FAILED = "The command failed.";
// An allocation that failed inside a command (a file far larger than the memory it was judged by).
inline constexpr std::string_view OUT_OF_MEMORY = "There is not enough memory to open this file.";
std::string command_failed(std::string_view reason);

// The answer of a model read that the page gave up on; the page no longer listens for it.
inline constexpr std::string_view LOAD_REPLACED = "The load was replaced by a newer one.";

// Calls that the bridge refuses before any command runs.
inline constexpr std::string_view INVALID_REQUEST = "Invalid request";
std::string invalid_request(std::string_view reason);
std::string unknown_command(std::string_view name);
std::string invalid_argument(std::string_view command, std::string_view key);

// Answers of the page's own scheme: a dropped file the page may no longer read, a request for
// another origin.
inline constexpr std::string_view NO_SUCH_DROPPED_FILE = "No such dropped file.";
std::string only_origin_served(std::string_view origin);

// Answers of the side-file route: why a file that a model names beside itself is not served.
inline constexpr std::string_view SIDE_FILE_NO_ROUTE = "No such side-file route.";
inline constexpr std::string_view SIDE_FILE_ABSOLUTE = "The reference is an absolute path.";
inline constexpr std::string_view SIDE_FILE_SCHEME = "The reference names a scheme or a drive.";
inline constexpr std::string_view SIDE_FILE_OUTSIDE =
    "The reference leads out of the model's folder.";
inline constexpr std::string_view SIDE_FILE_INVALID = "The reference names no file.";
inline constexpr std::string_view SIDE_FILE_NOT_A_FILE = "The reference names no regular file.";
inline constexpr std::string_view SIDE_FILE_MISSING = "No such file beside the model.";
inline constexpr std::string_view SIDE_FILE_UNREADABLE =
    "The file beside the model cannot be read.";

// Answers of the model route: a route that is not (or no longer) the one handed out, and a file
// that is no longer the one the host looked at when it offered the route.
inline constexpr std::string_view MODEL_ROUTE_NONE = "No such model route.";
inline constexpr std::string_view MODEL_FILE_CHANGED =
    "The file changed while it was being opened. Open it again.";

// A load that asked for the model route where the host serves none.
inline constexpr std::string_view NO_MODEL_ROUTE = "This program cannot hand over files by route.";

// A failed read: "<the system's message> (os error <code>)".
std::string os_error(std::string_view system_message, int code);

// A file refused before it is read: the sizes as "12.5 MB".
std::string too_large_for_memory(std::string_view size, std::string_view needed,
                                 std::string_view free);

// The line on standard error when a launch names no file that opens: the start, then a reason
// for each name (quoted), then how many more went unnamed. The window's status line says the
// same, with its own start.
std::string nothing_opened(std::string_view program);
inline constexpr std::string_view NOTHING_OPENED = "Nothing was opened: ";
std::string is_a_folder(std::string_view name);
std::string not_a_model_file(std::string_view name, std::string_view supported_types);
std::string was_not_found(std::string_view name);
std::string and_more(std::size_t count);

// Start-up notes and failures on standard error.
std::string cannot_open_display(std::string_view program, const char* display);
std::string running_alone(std::string_view program, std::string_view why);
std::string error_while_running(std::string_view program, std::string_view why);

// The note on standard error when the page's web process ended by itself (`memory`: the system
// stopped it for its memory), and whether the page is loaded again.
std::string page_process_ended(bool memory, bool restarting);
std::string running_without_session_bus(std::string_view program, std::string_view address,
                                        std::string_view why);
std::string configuration_failed(std::string_view why);

}  // namespace vorn::texts
