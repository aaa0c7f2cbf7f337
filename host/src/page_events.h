// The host's events on their way to one page: the listeners the page registered, and for each
// event that found none, its newest payload, kept until a listener subscribes. A second launch
// while the page is still starting would otherwise be lost.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_protocol.h"

namespace vorn {

class PageEvents {
  public:
    // The current document's listeners; handle_request adds and removes them.
    ListenerRegistry& listeners() { return listeners_; }

    // A new document starts without listeners; payloads still held wait for its listeners.
    void new_document() { listeners_ = ListenerRegistry{}; }

    // The scripts that deliver the event to every listener now, or none when there is no
    // listener: then the payload is held, replacing an older one of the same event.
    std::vector<std::string> emit(std::string_view name, std::string payload_json);

    // Keeps the payload for the event's next listener, replacing an older one.
    void hold(std::string_view name, std::string payload_json);

    // The scripts for held events that now have listeners, in event-name order; those are no
    // longer held. Call after every request of the page, once its answer is on its way.
    std::vector<std::string> release_held();

  private:
    std::vector<std::string> scripts_for(std::string_view name,
                                         std::string_view payload_json) const;

    ListenerRegistry listeners_;
    std::map<std::string, std::string, std::less<>> held_;
};

}  // namespace vorn
