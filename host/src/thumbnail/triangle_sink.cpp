#include "triangle_sink.h"

namespace vorn::thumb {

bool TriangleSink::in_time() {
    if (out_of_time_) return false;
    // The clock is read once per 64 Ki arrivals; reading it each time would cost more than the
    // drawing.
    if ((arrived_ & 0xffff) == 0 && arrived_ != 0 && deadline_.passed()) {
        out_of_time_ = true;
        return false;
    }
    ++arrived_;
    return true;
}

bool TriangleSink::add(Vec3 a, Vec3 b, Vec3 c, Colour colour) {
    if (!in_time()) return false;
    if (!triangles_.takes_next()) return true;
    if (!is_finite(a) || !is_finite(b) || !is_finite(c)) {
        non_finite_ = true;
        return true;
    }
    triangles_.keep({{a, b, c}, colour});
    return true;
}

bool TriangleSink::add_point(Vec3 p, Colour colour) {
    if (!in_time()) return false;
    if (!points_.takes_next()) return true;
    if (!is_finite(p)) {
        non_finite_ = true;
        return true;
    }
    points_.keep({p, colour});
    return true;
}

}  // namespace vorn::thumb
