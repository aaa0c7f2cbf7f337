// Collects the triangles and the points to draw within the memory and time budgets. When more
// arrive than the budget holds, every other kept one is dropped and from then on only every other
// one is taken, so a big file still gives an even sample of its surface or its cloud.
//
// One sink takes both, rather than a second one for points: the readers of PLY, OBJ and glTF meet
// both kinds in one pass, and one sink keeps one clock, one check of the coordinates and one
// place where the reading stops.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "budget.h"
#include "model.h"

namespace vorn::thumb {

// An even sample of a run of items, at most `max` of them.
template <class Item>
class EvenSample {
  public:
    explicit EvenSample(std::size_t max) : max_(max < 2 ? 2 : max) {}

    void expect(std::uint64_t total) {
        while (total / stride_ > max_) stride_ *= 2;
        // Reserved once, the store never grows by copying, which would double its peak for a
        // moment.
        kept_.reserve(std::size_t(std::min<std::uint64_t>(total / stride_ + 1, max_)));
    }

    // Whether the next item of the run belongs to the sample; room is made for it when it does.
    bool takes_next() {
        if (seen_++ % stride_ != 0) return false;
        if (kept_.size() < max_) return true;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < kept_.size(); i += 2) kept_[kept++] = kept_[i];
        kept_.resize(kept);
        stride_ *= 2;
        return (seen_ - 1) % stride_ == 0;
    }

    void keep(const Item& item) { kept_.push_back(item); }
    bool decimated() const { return stride_ > 1; }
    std::vector<Item> take() { return std::move(kept_); }
    void clear() {
        kept_ = {};
        stride_ = 1;
        seen_ = 0;
    }

  private:
    std::size_t max_;
    std::vector<Item> kept_;
    std::uint64_t stride_ = 1;
    std::uint64_t seen_ = 0;
};

class TriangleSink {
  public:
    TriangleSink(std::size_t max_triangles, const Deadline& deadline,
                 std::size_t max_points = Limits{}.max_points)
        : triangles_(max_triangles), points_(max_points), deadline_(deadline) {}

    // Announces how many triangles (points) will come, so the sample is spread over all of them.
    void expect(std::uint64_t total) { triangles_.expect(total); }
    void expect_points(std::uint64_t total) { points_.expect(total); }

    // Returns false once the time budget is spent: the reader stops and the picture shows what
    // came so far.
    bool add(Vec3 a, Vec3 b, Vec3 c, Colour colour);
    bool add_point(Vec3 p, Colour colour);
    // Forgets the points: a reader that meets faces after points draws the faces alone.
    void discard_points() { points_.clear(); }

    const Deadline& deadline() const { return deadline_; }
    bool out_of_time() const { return out_of_time_; }
    bool non_finite() const { return non_finite_; }
    bool decimated() const { return triangles_.decimated() || points_.decimated(); }
    std::vector<Triangle> take() { return triangles_.take(); }
    std::vector<Point> take_points() { return points_.take(); }

  private:
    bool in_time();

    EvenSample<Triangle> triangles_;
    EvenSample<Point> points_;
    const Deadline& deadline_;
    std::uint64_t arrived_ = 0;
    bool out_of_time_ = false;
    bool non_finite_ = false;
};

}  // namespace vorn::thumb
