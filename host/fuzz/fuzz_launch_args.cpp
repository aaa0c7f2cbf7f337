// Fuzz target: the scan of the launch arguments for a model file, and the note a second launch
// gets for arguments it did not open. The bytes are the arguments, separated by NUL as in
// /proc/PID/cmdline.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launch.h"
#include "model_file.h"
#include "unopened_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(char(data[i]));
    }
    if (auto found = vorn::find_model_argument(args)) {
        if (!vorn::is_supported_model_path(*found)) __builtin_trap();
    }
    const std::vector<std::string> typed(args.begin() + 1, args.end());
    if (auto note = vorn::unopened_arguments_note(typed, typed)) {
        // Each text is one line: the terminal's log and the status line both show one.
        if (note->terminal.find('\n') != std::string::npos) __builtin_trap();
        if (note->window.find('\n') != std::string::npos) __builtin_trap();
    }
    vorn::model_file_name(args.front());
    return 0;
}
