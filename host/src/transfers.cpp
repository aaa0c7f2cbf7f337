#include "transfers.h"

namespace vorn {

std::stop_token Transfers::begin(RequestId id) {
    auto [at, added] = sources_.try_emplace(id);
    if (!added) at->second = std::stop_source();
    return at->second.get_token();
}

// The stopped source stays until the call's answer ends it, so that an answer that was ready
// before the cancel came is not delivered all the same.
void Transfers::cancel(RequestId id) {
    const auto found = sources_.find(id);
    if (found != sources_.end()) found->second.request_stop();
}

void Transfers::cancel_all() {
    for (auto& [id, source] : sources_) source.request_stop();
    sources_.clear();
}

std::stop_token Transfers::token(RequestId id) const {
    const auto found = sources_.find(id);
    return found == sources_.end() ? std::stop_token() : found->second.get_token();
}

void Transfers::end(RequestId id) { sources_.erase(id); }

}  // namespace vorn
