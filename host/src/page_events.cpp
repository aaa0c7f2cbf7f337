/*
 * Turns host events into scripts for the page and parks the newest payload of an event that nobody
 * listens to. Both emit and release_held go through scripts_for and read an empty result as "no
 * listener yet". A payload parked in held_ stays there until a release_held call finds a listener
 * for its name.
 */
#include "page_events.h"

#include <utility>

namespace vorn {

std::vector<std::string> PageEvents::scripts_for(std::string_view name,
                                                 std::string_view payload_json) const {
    std::vector<std::string> scripts;
    for (const ListenerId listener : listeners_.listeners_of(name))
        scripts.push_back(emit_script(listener, name, payload_json));
    return scripts;
}

std::vector<std::string> PageEvents::emit(std::string_view name, std::string payload_json) {
    auto scripts = scripts_for(name, payload_json);
    if (scripts.empty()) hold(name, std::move(payload_json));
    return scripts;
}

void PageEvents::hold(std::string_view name, std::string payload_json) {
    // Only the newest matters: each later open supersedes the one before it.
    const auto found = held_.find(name);
    if (found != held_.end())
        found->second = std::move(payload_json);
    else
        held_.emplace(std::string(name), std::move(payload_json));
}

std::vector<std::string> PageEvents::release_held() {
    std::vector<std::string> scripts;
    for (auto at = held_.begin(); at != held_.end();) {
        auto ready = scripts_for(at->first, at->second);
        if (ready.empty()) {
            ++at;
            continue;
        }
        for (auto& script : ready) scripts.push_back(std::move(script));
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns; only
        // an entry that stays held is stepped over with ++at.
        at = held_.erase(at);
    }
    return scripts;
}

}  // namespace vorn
