// Collects the triangles to draw within the memory and time budgets. When more arrive than the
// budget holds, every other kept triangle is dropped and from then on only every other one is
// taken, so a big file still gives an even sample of its surface.
#pragma once

#include <cstdint>
#include <vector>

#include "budget.h"
#include "model.h"

namespace vorn::thumb {

class TriangleSink {
  public:
    TriangleSink(std::size_t max_triangles, const Deadline& deadline)
        : max_(max_triangles < 2 ? 2 : max_triangles), deadline_(deadline) {}

    // Announces how many triangles will come, so the sample is spread over all of them.
    void expect(std::uint64_t total);

    // Returns false once the time budget is spent: the reader stops and the picture shows what
    // came so far.
    bool add(Vec3 a, Vec3 b, Vec3 c, Colour colour);

    const Deadline& deadline() const { return deadline_; }
    bool out_of_time() const { return out_of_time_; }
    bool non_finite() const { return non_finite_; }
    bool decimated() const { return stride_ > 1; }
    std::vector<Triangle> take() { return std::move(triangles_); }

  private:
    std::size_t max_;
    const Deadline& deadline_;
    std::vector<Triangle> triangles_;
    std::uint64_t stride_ = 1;
    std::uint64_t seen_ = 0;
    bool out_of_time_ = false;
    bool non_finite_ = false;
};

}  // namespace vorn::thumb
