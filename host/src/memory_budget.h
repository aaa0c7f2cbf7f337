// Whether the machine has the memory to open a model file, judged from the file's size before a
// byte of it is read. A file that would need more than the machine has free is refused with a
// message instead of pushing the machine into swapping or the out-of-memory killer.
//
// The other limits on what a file may cost (how far a 3MF package may inflate, how many parts
// and triangles it may expand to) are the page's, in ui/viewer/limits.js; the README lists both.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Peak memory that opening the file at `path` takes, per byte of the file: its format's memory
// factor in formats.json, where the measurement behind each figure is. A file the dialog let
// through with another extension is still read and sent to the page, which then refuses it: the
// costliest known format stands for it.
double memory_factor_for(std::string_view path);

// The memory the machine can still give without swapping, in bytes; nothing when unknown. This
// machine's figure is machine_available_memory of platform/system.h.
using AvailableMemory = std::function<std::optional<std::uint64_t>()>;

// MemAvailable of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> parse_mem_available(std::string_view meminfo);

// The refusal text when opening the file at `path` would need more memory than `available`
// reports; nothing when it fits, when the size or the free memory cannot be told (the read then
// says what is wrong, or goes ahead).
std::optional<std::string> memory_refusal(std::string_view path, const AvailableMemory& available);

// "812 bytes", "2.3 KB", "612.3 MB", "1.5 GB" (powers of 1000, as file managers show sizes).
std::string size_text(std::uint64_t bytes);

}  // namespace vorn
