// Base64 runs over whole model files (hundreds of megabytes), so it encodes three bytes per step
// through a table of character pairs into a string that is never zero-filled first.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "huge_pages.h"
#include "model_file.h"

namespace vorn {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit value as its two base64 characters, in memory order.
constexpr std::array<std::array<char, 2>, 4096> make_pairs() {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t v = 0; v < pairs.size(); ++v) pairs[v] = {ALPHABET[v >> 6], ALPHABET[v & 63]};
    return pairs;
}

constexpr auto PAIRS = make_pairs();

std::size_t encode(const unsigned char* in, std::size_t size, char* out) {
    char* const start = out;
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) |
                                std::uint32_t{in[i + 2]};
        std::memcpy(out, PAIRS[v >> 12].data(), 2);
        std::memcpy(out + 2, PAIRS[v & 0xFFF].data(), 2);
        out += 4;
    }
    const std::size_t rest = size - i;
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t{in[i]} << 16;
        *out++ = ALPHABET[v >> 18];
        *out++ = ALPHABET[(v >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
        *out++ = ALPHABET[v >> 18];
        *out++ = ALPHABET[(v >> 12) & 63];
        *out++ = ALPHABET[(v >> 6) & 63];
        *out++ = '=';
    }
    return static_cast<std::size_t>(out - start);
}

}  // namespace

std::string base64_encode(std::span<const std::byte> bytes) {
    return *base64_encode(bytes, std::stop_token());
}

std::optional<std::string> base64_encode(std::span<const std::byte> bytes, std::stop_token stop) {
    // About 10 ms of work per step: a stop is seen soon, and the checks cost nothing measurable.
    constexpr std::size_t STEP = 3 * 4 * 1024 * 1024;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string text;
    const std::size_t length = (bytes.size() + 2) / 3 * 4;
    bool stopped = false;
    text.resize_and_overwrite(length, [&](char* out, std::size_t) {
        prefer_huge_pages(out, length);
        std::size_t written = 0;
        for (std::size_t at = 0; at < bytes.size(); at += STEP) {
            if (stop.stop_requested()) {
                stopped = true;
                return std::size_t{0};
            }
            written += encode(in + at, std::min(STEP, bytes.size() - at), out + written);
        }
        return written;
    });
    if (stopped) return std::nullopt;
    return text;
}

}  // namespace vorn
