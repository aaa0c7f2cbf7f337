/*
 * Reads an open file through the caller's read function and puts system errors into words. One
 * call tries to fill a buffer of the announced size; only if it fills completely are chunks read
 * on until a call returns zero bytes, and both parts are then joined. An error in either phase
 * discards what was read so far.
 */
#include "read_file.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "huge_pages.h"
#include "texts.h"

namespace vorn {

std::string os_error_text(std::string message, int code) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return texts::os_error(message, code);
}

std::expected<FileBytes, int> read_sized_file(std::size_t size, const ReadUpTo& read_up_to) {
    FileBytes result;
    result.data = std::make_unique_for_overwrite<std::byte[]>(size);
    prefer_huge_pages(result.data.get(), size);
    const auto got = read_up_to(result.data.get(), size);
    if (!got) return std::unexpected(got.error());
    result.size = *got;
    // An announced size of 0 is not short, so it goes on to the chunks.
    if (result.size < size) return result;

    // The file may have grown since its size was taken, or report no size at all (as /proc
    // files do).
    std::vector<std::byte> tail;
    std::array<std::byte, 64 * 1024> chunk;
    for (;;) {
        const auto more = read_up_to(chunk.data(), chunk.size());
        if (!more) return std::unexpected(more.error());
        if (*more == 0) break;
        tail.insert(tail.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*more));
    }
    if (tail.empty()) return result;
    // With 100 bytes announced and 30 more found, the new block holds 130 and the tail starts at
    // offset 100.
    auto whole = std::make_unique_for_overwrite<std::byte[]>(result.size + tail.size());
    if (result.size > 0) std::memcpy(whole.get(), result.data.get(), result.size);
    std::memcpy(whole.get() + result.size, tail.data(), tail.size());
    result.data = std::move(whole);
    result.size += tail.size();
    return result;
}

}  // namespace vorn
