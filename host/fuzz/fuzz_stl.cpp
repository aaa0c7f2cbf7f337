// Fuzz target: the STL readers on any bytes, both the one over bytes in memory (ASCII and
// binary) and the one that streams a binary STL from the open file.
#include <cstdio>
#include <memory>

#include "reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorn::fuzz::read_as("model.stl", data, size);
    if (size == 0) return 0;  // fmemopen refuses an empty buffer
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        fmemopen(const_cast<std::uint8_t*>(data), size, "rb"), &std::fclose);
    if (!file) return 0;
    const vorn::thumb::Limits limits;
    const vorn::thumb::Deadline deadline(limits.time);
    vorn::thumb::TriangleSink sink(limits.max_triangles, deadline);
    vorn::thumb::Model model;
    try {
        vorn::thumb::read_binary_stl_stream(file.get(), size, sink, model);
    } catch (const vorn::thumb::ReadFailure&) {
        // A refusal: what the caller turns into the user's message.
    }
    return 0;
}
