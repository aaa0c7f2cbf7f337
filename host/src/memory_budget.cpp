#include "memory_budget.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "model_file.h"
#include "texts.h"

namespace vorn {

// Peak memory of the program and its web processes while a file opens, beyond what the idle
// window holds, per byte of the file: measured in the real program by bench/memory_factor.py
// (PSS summed over the host and every web process, each file second-launched into an idle
// window, files of about 30 MB; the figures are in the comments, rounded up here). Where the
// bytes go: the host's copy and its base64 text (1.33 per byte), that text again as a page
// string, the decoded bytes, the parser's own arrays and strings, and three.js's buffers. A
// format with variants takes the costlier, since the check runs before a byte is read.
constexpr std::array<MemoryFactor, 6> MEMORY_FACTORS{{
    // binary 13.3, ASCII 19.1: the text is split into lines and numbers before the arrays fill.
    {"stl", 20},
    // 41.6: the loader keeps every line's numbers in plain JavaScript arrays and unrolls the
    // shared vertices of the faces before the typed buffers are made.
    {"obj", 42},
    // 119.6 for a 26.6 MB package (about 190 MB of XML; 134.8 at 2.6 MB): per byte of the
    // deflated package, the XML inflated, decoded into a string, parsed into a DOM with a node
    // per vertex and triangle, and the meshes built from that. The page bounds inflation itself.
    {"3mf", 120},
    // ASCII 23.1, binary little-endian 25.3.
    {"ply", 26},
    // 17.0: the buffer comes inside the JSON as base64 text, decoded once more in the page.
    {"gltf", 17},
    // 15.4.
    {"glb", 16},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < MODEL_EXTENSIONS.size(); ++i)
            if (MEMORY_FACTORS[i].extension != MODEL_EXTENSIONS[i]) return false;
        return MEMORY_FACTORS.size() == MODEL_EXTENSIONS.size();
    }(),
    "every model format has its memory factor, in the order of MODEL_EXTENSIONS");

namespace {

// `path` ends in "." and `extension`, whatever the case of its letters.
bool has_extension(std::string_view path, std::string_view extension) {
    if (path.size() < extension.size() + 1) return false;
    const std::string_view tail = path.substr(path.size() - extension.size());
    if (path[path.size() - extension.size() - 1] != '.') return false;
    return std::equal(
        tail.begin(), tail.end(), extension.begin(), extension.end(),
        [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

}  // namespace

double memory_factor_for(std::string_view path) {
    double costliest = 0;
    for (const MemoryFactor& format : MEMORY_FACTORS) {
        if (has_extension(path, format.extension)) return format.per_file_byte;
        costliest = std::max(costliest, format.per_file_byte);
    }
    return costliest;
}

std::optional<std::uint64_t> parse_mem_available(std::string_view meminfo) {
    constexpr std::string_view KEY = "MemAvailable:";
    std::size_t at = 0;
    while (at < meminfo.size()) {
        const std::size_t end = std::min(meminfo.find('\n', at), meminfo.size());
        const std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(KEY)) continue;
        std::istringstream fields{std::string(line.substr(KEY.size()))};
        std::uint64_t amount = 0;
        std::string unit;
        if (!(fields >> amount)) return std::nullopt;
        fields >> unit;
        if (unit == "kB") return amount * 1024;
        if (unit.empty()) return amount;
        return std::nullopt;
    }
    return std::nullopt;
}

std::string size_text(std::uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    constexpr const char* UNITS[] = {"KB", "MB", "GB", "TB"};
    double amount = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // 999.96 KB would print as "1000.0 KB": it is 1.0 MB.
    while (amount >= 999.95 && unit + 1 < std::size(UNITS)) {
        amount /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", amount, UNITS[unit]);
    return text;
}

std::optional<std::string> memory_refusal(std::string_view path, const AvailableMemory& available) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), error);
    if (error) return std::nullopt;
    const std::optional<std::uint64_t> free_bytes = available ? available() : std::nullopt;
    if (!free_bytes) return std::nullopt;
    const double needed = static_cast<double>(size) * memory_factor_for(path);
    if (needed <= static_cast<double>(*free_bytes)) return std::nullopt;
    return texts::too_large_for_memory(
        size_text(size), size_text(static_cast<std::uint64_t>(needed)), size_text(*free_bytes));
}

}  // namespace vorn
