// Base64 runs over whole model files (hundreds of megabytes), so it encodes three bytes per step
// through a table of character pairs into a string that is never zero-filled first.
#include "base64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "huge_pages.h"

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

constexpr std::uint8_t NOT_BASE64 = 0xFF;

// Each character's six bits, or NOT_BASE64.
constexpr std::array<std::uint8_t, 256> make_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(NOT_BASE64);
    for (std::size_t v = 0; v < ALPHABET.size(); ++v)
        values[static_cast<unsigned char>(ALPHABET[v])] = static_cast<std::uint8_t>(v);
    return values;
}

constexpr auto VALUES = make_values();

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

std::optional<std::vector<std::byte>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t digits = text.size() - padding;

    std::vector<std::byte> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const std::uint8_t value = VALUES[static_cast<unsigned char>(text[i])];
        if (value == NOT_BASE64) return std::nullopt;
        bits = (bits << 6) | value;
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::byte>((bits >> count) & 0xFF));
        }
    }
    // The bits left over after the last whole byte belong to no byte and must be zero, so that
    // each byte sequence has exactly one text.
    if ((bits & ((1u << count) - 1)) != 0) return std::nullopt;
    return bytes;
}

}  // namespace vorn
