/*
 * Builds the messages that carry a value, by joining fixed words with what the caller passes. The
 * functions keep no state and return new strings, so the views passed in need to live only for the
 * call. Views become std::string first, since + does not join a string literal with a string_view.
 * Reasons, sizes and names go in as given, without escaping or shortening, so callers pass them
 * ready to read.
 */
#include "texts.h"

namespace vorn::texts {

std::string command_failed(std::string_view reason) {
    return "The command failed: " + std::string(reason);
}

// Starts with the constant that the header also offers alone, so both forms keep the same wording.
std::string invalid_request(std::string_view reason) {
    return std::string(INVALID_REQUEST) + ": " + std::string(reason);
}

std::string unknown_command(std::string_view name) {
    return "Unknown command: " + std::string(name);
}

std::string invalid_argument(std::string_view command, std::string_view key) {
    return "Invalid arguments for " + std::string(command) + ": " + std::string(key) +
           " must be a string";
}

std::string only_origin_served(std::string_view origin) {
    return "Only " + std::string(origin) + " is served.";
}

// Code 2 with "No such file or directory" gives "No such file or directory (os error 2)".
std::string os_error(std::string_view system_message, int code) {
    return std::string(system_message) + " (os error " + std::to_string(code) + ")";
}

std::string too_large_for_memory(std::string_view size, std::string_view needed,
                                 std::string_view free) {
    return "This file is " + std::string(size) +
           ", too large to open with the memory available: it needs about " + std::string(needed) +
           " and " + std::string(free) + " is free.";
}

// Ends in a colon and a space because the reasons are appended to it.
std::string nothing_opened(std::string_view program) {
    return std::string(program) + ": nothing was opened: ";
}

std::string is_a_folder(std::string_view name) { return std::string(name) + " is a folder"; }

std::string not_a_model_file(std::string_view name, std::string_view supported_types) {
    return std::string(name) + " is not a 3D model file (" + std::string(supported_types) + ")";
}

std::string was_not_found(std::string_view name) { return std::string(name) + " was not found"; }

std::string and_more(std::size_t count) { return "and " + std::to_string(count) + " more"; }

std::string cannot_open_display(std::string_view program, const char* display) {
    std::string text = "error while running " + std::string(program) + ": cannot open display";
    // Making a std::string from a null pointer is undefined, so a null display ends the text at
    // "cannot open display".
    if (display != nullptr) text += ": " + std::string(display);
    return text;
}

std::string running_alone(std::string_view program, std::string_view why) {
    return std::string(program) + ": the single-instance guard is not available (" +
           std::string(why) + "); running alone";
}

std::string error_while_running(std::string_view program, std::string_view why) {
    return "error while running " + std::string(program) + ": " + std::string(why);
}

// The two flags are independent: either cause can be followed by either outcome, and the second
// half brings its own semicolon.
std::string page_process_ended(bool memory, bool restarting) {
    std::string note = memory ? "the page's web process was stopped for its memory use"
                              : "the page's web process ended unexpectedly";
    return note + (restarting ? "; loading the page again"
                              : "; it ended too often in a short time, so it is not restarted");
}

std::string running_without_session_bus(std::string_view program, std::string_view address,
                                        std::string_view why) {
    // The reason follows the quoted address directly, so it has to read on as a predicate, such as
    // "is not valid".
    return std::string(program) + ": the session bus address \"" + std::string(address) + "\" " +
           std::string(why) + "; running without the session bus";
}

std::string configuration_failed(std::string_view why) {
    return "creating the generated configuration failed: " + std::string(why);
}

}  // namespace vorn::texts
