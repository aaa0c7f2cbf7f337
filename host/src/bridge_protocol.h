// The message protocol between the page's bridge module (ui/bridge.js) and the host, apart from
// how the texts travel; the one description of it. The names of the commands and events and the
// keys of their records are the words of bridge.json (bridge_words.h here, ui/bridge-words.js in
// the page).
// Page to host: window.webkit.messageHandlers.vorn.postMessage(text) (the transport of the
// platform's web view), one JSON text per request:
//   {"id": n, "kind": "invoke", "cmd": name, "args": {...}}
//   {"id": n, "kind": "listen", "event": name}              (answers the listener id)
//   {"id": n, "kind": "unlisten", "event": name, "listener": m}
//   {"id": n, "kind": "cancel", "request": m}     (the page gave up on call m; answers null)
// Host to page, scripts evaluated in the page:
//   window.__vornBridge.reply(id, ok, value)   settles request id exactly once, with the result
//                                              or the host's plain error text
//   window.__vornBridge.emit(listener, name, payload)   delivers an event to one listener
//   window.__vornBridge.part(id, index, piece, number, count, length, ending)
//   window.__vornBridge.take(id, index)
// A long text of an answer (the base64 of a big model file) may come ahead of its reply in
// pieces (`part`, see piece_call), and the reply then takes them back with `take`: as one text,
// or as what the call's own reader made of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "transfers.h"

namespace vorn {

// Longer request texts are refused unread: no request of the page comes near this.
inline constexpr std::size_t MAX_REQUEST_BYTES = 1024 * 1024;

using ListenerId = std::int64_t;

// Event name -> listener ids, in the order they were added. Ids start at 1 and are never reused.
class ListenerRegistry {
  public:
    ListenerId add(std::string_view event);
    // False when `listener` was not registered for `event`.
    bool remove(std::string_view event, ListenerId listener);
    std::vector<ListenerId> listeners_of(std::string_view event) const;

  private:
    ListenerId next_ = 1;
    std::map<std::string, std::vector<ListenerId>, std::less<>> by_event_;
};

// Answers request `id`: ok with the result, or not ok with the error text as a JSON string. The
// value is handed over, so a big answer can be sent on after the call has returned.
using Answer = std::function<void(RequestId id, bool ok, Json value)>;

// Handles one request text of the page. Every request with a usable id (a positive integer) is
// answered through `answer` exactly once, now or later (an open dialog answers when it closes);
// a text without a usable id is dropped. Each command call is begun in `transfers`, whose token
// its work watches, and a "cancel" stops it; the caller ends it once the answer is delivered.
// Never throws.
void handle_request(std::string_view text, ListenerRegistry& listeners, Transfers& transfers,
                    CommandContext& context, Answer answer);

// "window.__vornBridge.reply(<id>,<true|false>,<value as JSON>)". Invalid UTF-8 in strings is
// replaced, never thrown over.
std::string reply_script(RequestId id, bool ok, const Json& value);

// The call that hands the page piece `number` (from 0) of the `count` pieces in which the long
// texts of the answer to request `id` go ahead of it, the piece being part of long text `text`:
// `before`, the piece as a script value, then `after`, which makes
// "window.__vornBridge.part(<id>,<text>,<piece>,<number>,<count>,<length>,<ending>)". The page
// learns from <number> and <count> how much of the answer has come, and from the long text's
// <length> and <ending> (its last TEXT_ENDING characters, as a JSON string) what the text will
// hold before the rest of it has come: a page that decodes a base64 text piece by piece sizes its
// bytes by them at the first piece (the padding is in the last two characters).
struct PieceCall {
    std::string before;
    std::string after;
};
constexpr std::size_t TEXT_ENDING = 4;
PieceCall piece_call(RequestId id, std::size_t text, std::size_t number, std::size_t count,
                     std::string_view whole_text);

// How many pieces of at most `piece` characters a text of `length` characters is sent in.
std::size_t piece_count(std::size_t length, std::size_t piece);

// "window.__vornBridge.emit(<listener>,<name as JSON string>,<payload_json>)"; `payload_json` is
// already JSON text.
std::string emit_script(ListenerId listener, std::string_view name, std::string_view payload_json);

// `value` as compact JSON; invalid UTF-8 in strings becomes U+FFFD.
std::string to_json_text(const Json& value);

}  // namespace vorn
