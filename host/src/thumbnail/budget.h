// The budgets a thumbnail is made within: after them it draws what it has, samples, or stops.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vorn::thumb {

struct Limits {
    // Triangles kept for drawing; beyond it a reader samples (40 bytes each: 160 MB at most).
    std::size_t max_triangles = 4'000'000;
    // Reading stops here and what was read is drawn.
    std::chrono::milliseconds time{5000};
    // Files that must be read whole (all but binary STL) may not be larger.
    std::uint64_t max_whole_file = 1ull << 30;
    // A package may inflate to this many times its own size, and never beyond the total.
    std::uint64_t inflate_ratio = 200;
    std::uint64_t max_inflated = 2ull << 30;
    // An embedded picture larger than this per side is not decoded.
    std::uint32_t max_picture_side = 4096;
};

class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds budget)
        : end_(std::chrono::steady_clock::now() + budget) {}
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

}  // namespace vorn::thumb
