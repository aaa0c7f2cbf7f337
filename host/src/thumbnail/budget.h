// The budgets a thumbnail is made within: after them it draws what it has, samples, or stops.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "model_formats.h"  // generated from the format table

namespace vorn::thumb {

struct Limits {
    // Triangles kept for drawing; beyond it a reader samples (40 bytes each: 160 MB at most).
    std::size_t max_triangles = 4'000'000;
    // Points of a cloud kept for drawing, sampled alike beyond it (16 bytes each: 64 MB at most).
    std::size_t max_points = 4'000'000;
    // What the compressed buffers and meshes of a glTF file may decode to, in all.
    std::uint64_t max_decoded = 1ull << 30;
    // Reading stops here and what was read is drawn.
    std::chrono::milliseconds time{5000};
    // Files that must be read whole (all but binary STL) may not be larger.
    std::uint64_t max_whole_file = 1ull << 30;
    // How far a package may inflate: the viewer's limit for 3MF packages.
    UnzipLimit unzip = model_format_of("package.3mf")->unzip;
    // CAD files larger than this are refused before OpenCASCADE reads them: its parser cannot be
    // stopped, and reading, transfer and tessellation take about 0.75 s of processor time per MB
    // (bench/cad_open.py's STEP grid on a 2-core machine), so a larger file could not be drawn
    // within the time budget anyway.
    std::uint64_t max_cad_file = 10'000'000;
    // An embedded picture larger than this per side is not decoded.
    std::uint32_t max_picture_side = 4096;
};

// Counts the processor time this process spends, not the wall clock: the budget is there so a
// big file cannot hog the processor, and on a busy machine the wall clock would cut a picture
// short that costs little.
class Deadline {
  public:
    explicit Deadline(std::chrono::milliseconds budget) : end_(cpu_now() + budget) {}
    bool passed() const { return cpu_now() >= end_; }

  private:
    static std::chrono::nanoseconds cpu_now() {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    std::chrono::nanoseconds end_;
};

}  // namespace vorn::thumb
