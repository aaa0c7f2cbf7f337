#include "memory_budget.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "model_formats.h"
#include "texts.h"

namespace vorn {

// Where the bytes of an open go, which the table's memory factors measure: the host's copy and
// its base64 text (1.33 per byte), that text again as a page string, the decoded bytes, the
// parser's own arrays and strings, and three.js's buffers.
double memory_factor_for(std::string_view path) {
    if (const ModelFormat* format = model_format_of(path)) return format->memory_factor;
    double costliest = 0;
    for (const ModelFormat& format : MODEL_FORMATS)
        costliest = std::max(costliest, format.memory_factor);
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
