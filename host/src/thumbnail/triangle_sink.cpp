#include "triangle_sink.h"

#include <algorithm>

namespace vorn::thumb {

void TriangleSink::expect(std::uint64_t total) {
    while (total / stride_ > max_) stride_ *= 2;
    // Reserved once, the store never grows by copying, which would double its peak for a moment.
    triangles_.reserve(std::size_t(std::min<std::uint64_t>(total / stride_ + 1, max_)));
}

bool TriangleSink::add(Vec3 a, Vec3 b, Vec3 c, Colour colour) {
    if (out_of_time_) return false;
    // The clock is read once per 64 Ki triangles; reading it each time would cost more than
    // the drawing.
    if ((seen_ & 0xffff) == 0 && seen_ != 0 && deadline_.passed()) {
        out_of_time_ = true;
        return false;
    }
    if (seen_++ % stride_ != 0) return true;
    if (!is_finite(a) || !is_finite(b) || !is_finite(c)) {
        non_finite_ = true;
        return true;
    }
    if (triangles_.size() >= max_) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < triangles_.size(); i += 2) triangles_[kept++] = triangles_[i];
        triangles_.resize(kept);
        stride_ *= 2;
        if ((seen_ - 1) % stride_ != 0) return true;
    }
    triangles_.push_back({{a, b, c}, colour});
    return true;
}

}  // namespace vorn::thumb
