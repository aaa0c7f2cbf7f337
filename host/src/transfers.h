// The page's calls whose work may still be under way. A load the page gives up on (a newer one
// took its place) is stopped here, so that its file read, its encoding and its delivery to the
// page end early and let go of what they hold: at most one load's data is alive at a time.
#pragma once

#include <cstdint>
#include <map>
#include <stop_token>

namespace vorn {

using RequestId = std::int64_t;

class Transfers {
  public:
    // The call `id` starts; its work watches the token it gets.
    std::stop_token begin(RequestId id);
    // The page no longer wants the call's answer: its work and its delivery are asked to stop.
    void cancel(RequestId id);
    // Every call still under way is stopped and forgotten (the page that made them is gone).
    void cancel_all();
    // The token of a call under way; one that never stops for a call not (or no longer) known.
    std::stop_token token(RequestId id) const;
    // The call's answer has reached the page; its id is forgotten.
    void end(RequestId id);

  private:
    std::map<RequestId, std::stop_source> sources_;
};

}  // namespace vorn
