/*
 * Turns the page's request texts into command calls and listener changes, and builds the scripts
 * that carry answers and events back. handle_request checks the size, parses the text and finds
 * the id, then wraps the answer callback so that it fires once; handle_parsed picks the action by
 * "kind". The script builders share append_json, which writes JSON straight into one reserved
 * string so that long texts are copied as they are instead of going through the library's
 * escaping. ListenerRegistry holds the only state kept here between requests.
 */
#include "bridge_protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "answer_once.h"
#include "huge_pages.h"
#include "texts.h"
#include "utf8.h"

namespace vorn {
namespace {

// Bytes that a JSON string cannot hold as they are.
constexpr std::array<bool, 256> make_needs_escape() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}
constexpr auto NEEDS_ESCAPE = make_needs_escape();

// Index of the first byte that is not plain printable ASCII other than '"' and '\\', eight bytes
// per step: base64 texts of hundreds of megabytes are scanned here before they are copied.
std::size_t plain_ascii_prefix(std::string_view text) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
    // The subtraction sets a byte's high bit when it borrows, and ~x drops bytes that had the bit
    // already. A borrow can also flag the byte above a real hit, but never without a hit below it,
    // so the yes or no for the whole word is exact although the position is not. XOR with a
    // repeated character turns that character into a zero byte, and subtracting 0x20 per byte
    // finds control characters in the same way.
    const auto has_zero_byte = [](std::uint64_t x) { return ((x - ONES) & ~x & HIGHS) != 0; };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        const bool special = (word & HIGHS) != 0 || ((word - ONES * 0x20) & ~word & HIGHS) != 0 ||
                             has_zero_byte(word ^ (ONES * '"')) ||
                             has_zero_byte(word ^ (ONES * '\\'));
        if (special) break;
    }
    // Finds the exact byte inside the word that stopped the loop above, and covers the last bytes
    // of a text whose length is not a multiple of eight.
    for (; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80 || NEEDS_ESCAPE[byte]) break;
    }
    return at;
}

void append_json_string(std::string& out, const std::string& text) {
    const std::size_t plain = plain_ascii_prefix(text);
    bool raw = plain == text.size();
    if (!raw) {
        // Non-ASCII text is fine as it is when it is valid UTF-8 and holds nothing to escape.
        const std::string_view rest = std::string_view(text).substr(plain);
        // The prefix is known to be plain ASCII, so only the rest is examined. It always starts at
        // a character boundary, which the UTF-8 check needs.
        raw = std::none_of(rest.begin(), rest.end(),
                           [](char c) { return NEEDS_ESCAPE[static_cast<unsigned char>(c)]; }) &&
              is_valid_utf8(rest);
    }
    if (raw) {
        out.push_back('"');
        out.append(text);
        out.push_back('"');
        return;
    }
    // The slow path, for texts with something to escape or with broken UTF-8. The replace handler
    // matters: by default dump throws on invalid UTF-8.
    out.append(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Walks objects and arrays itself, one level of recursion per level of nesting, so that each
// string and key inside them reaches append_json_string. Calling dump on the whole value would
// send the long strings through the library's escaping.
void append_json(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            append_json_string(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out.push_back(',');
                first = false;
                append_json_string(out, key);
                out.push_back(':');
                append_json(out, item);
            }
            out.push_back('}');
            return;
        }
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& item : value) {
                if (!first) out.push_back(',');
                first = false;
                append_json(out, item);
            }
            out.push_back(']');
            return;
        }
        default:
            out.append(value.dump(-1, ' ', false, Json::error_handler_t::replace));
            return;
    }
}

// Roughly the length of `value` as JSON text, so that one allocation holds it.
std::size_t size_hint(const Json& value) {
    // Only an estimate, since escapes are not counted and a text full of them makes the string
    // grow later. Per object item the 4 covers two quotes, a colon and a comma; {"a":1} is
    // estimated at 2 + 1 + 4 + 24 = 31 characters and takes 7.
    switch (value.type()) {
        case Json::value_t::string:
            return value.get_ref<const std::string&>().size() + 2;
        case Json::value_t::object: {
            std::size_t size = 2;
            for (const auto& [key, item] : value.items()) size += key.size() + 4 + size_hint(item);
            return size;
        }
        case Json::value_t::array: {
            std::size_t size = 2;
            for (const auto& item : value) size += 1 + size_hint(item);
            return size;
        }
        default:
            return 24;
    }
}

// The id of a text that does not parse or is too long to parse, when it starts the way the
// page's bridge writes every request: {"id":<digits>, ... so that the call is still answered.
std::optional<RequestId> leading_id(std::string_view text) {
    constexpr std::string_view PREFIX = "{\"id\":";
    if (!text.starts_with(PREFIX)) return std::nullopt;
    const char* const begin = text.data() + PREFIX.size();
    // The window keeps the scan short whatever the text holds. An id of 19 digits, the longest a
    // signed 64-bit number can have, still fits in it.
    const char* const end = text.data() + std::min(text.size(), PREFIX.size() + 20);
    RequestId id = 0;
    const auto [next, error] = std::from_chars(begin, end, id);
    if (error != std::errc() || next == begin || id <= 0) return std::nullopt;
    // The digits must be followed by a comma or a closing brace. This refuses {"id":12.5} and a
    // number cut off by the window or by the end of the text, which would otherwise be answered
    // under a wrong id. The end is tested first because next may not be read there.
    if (next == text.data() + text.size() || (*next != ',' && *next != '}')) return std::nullopt;
    return id;
}

std::optional<RequestId> usable_id(const Json& request) {
    const auto found = request.find("id");
    if (found == request.end()) return std::nullopt;
    // Unsigned is tested first, because is_number_integer is true for unsigned numbers as well and
    // a value above the signed range would be converted wrongly below. The parser stores
    // non-negative integers as unsigned. A number such as 1.0 is a float and gives no id.
    if (found->is_number_unsigned()) {
        const auto id = found->get<std::uint64_t>();
        if (id == 0 || id > static_cast<std::uint64_t>(std::numeric_limits<RequestId>::max()))
            return std::nullopt;
        return static_cast<RequestId>(id);
    }
    if (found->is_number_integer()) {
        const auto id = found->get<std::int64_t>();
        if (id <= 0) return std::nullopt;
        return id;
    }
    return std::nullopt;
}

// The pointer leads into `request` and is valid only while that lives. Null stands for both a
// missing field and one that is not a string.
const std::string* string_field(const Json& request, std::string_view key) {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

// The integer field `key` of a request, or nothing when it is missing or out of range.
std::optional<std::int64_t> integer_field(const Json& request, std::string_view key) {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_number_integer()) return std::nullopt;
    // Unlike usable_id, this lets zero and negative numbers through; only values too big for the
    // signed type are refused.
    if (found->is_number_unsigned()) {
        const auto id = found->get<std::uint64_t>();
        if (id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(id);
    }
    return found->get<std::int64_t>();
}

// One request's answer, with its id bound: the first call goes through, later ones are ignored.
using OnceAnswer = AnswerOnce<bool, Json>;

std::shared_ptr<OnceAnswer> answer_for(RequestId id, Answer answer) {
    // Shared, because the callback of a command may run after handle_request has returned, while
    // the handler there needs the same object to see whether an answer has gone out.
    return std::make_shared<OnceAnswer>([id, answer = std::move(answer)](bool ok, Json value) {
        answer(id, ok, std::move(value));
    });
}

void handle_parsed(const Json& request, RequestId id, const std::shared_ptr<OnceAnswer>& answer,
                   ListenerRegistry& listeners, Transfers& transfers, CommandContext& context) {
    const auto refuse = [&](std::string text) { (*answer)(false, Json(std::move(text))); };
    const std::string* kind = string_field(request, "kind");
    if (kind == nullptr) return refuse(texts::invalid_request("kind must be a string"));

    if (*kind == "invoke") {
        const std::string* command = string_field(request, "cmd");
        if (command == nullptr) return refuse(texts::invalid_request("cmd must be a string"));
        const auto args = request.find("args");
        // Static, so the reference passed on for a call without "args" does not point at a
        // temporary.
        static const Json NO_ARGUMENTS = Json::object();
        if (args != request.end() && !args->is_object())
            return refuse(texts::invalid_request("args must be an object"));
        // The callback holds its own share of `answer`, so a command may finish later. The
        // transfer is begun only here, after the checks on cmd and args, so a refused invoke
        // leaves no transfer behind.
        dispatch(
            *command, args == request.end() ? NO_ARGUMENTS : *args, context,
            [answer](CommandResult result) {
                if (result)
                    (*answer)(true, std::move(*result));
                else
                    (*answer)(false, Json(std::move(result.error())));
            },
            transfers.begin(id));
        return;
    }
    if (*kind == "listen") {
        const std::string* event = string_field(request, "event");
        if (event == nullptr) return refuse(texts::invalid_request("event must be a string"));
        return (*answer)(true, Json(listeners.add(*event)));
    }
    if (*kind == "unlisten") {
        const std::string* event = string_field(request, "event");
        if (event == nullptr) return refuse(texts::invalid_request("event must be a string"));
        const auto listener = integer_field(request, "listener");
        if (!listener) return refuse(texts::invalid_request("listener must be an integer"));
        // The result is ignored: removing a listener that is already gone is answered with null
        // like any other removal.
        listeners.remove(*event, *listener);
        return (*answer)(true, Json(nullptr));
    }
    if (*kind == "cancel") {
        const auto cancelled = integer_field(request, "request");
        if (!cancelled) return refuse(texts::invalid_request("request must be an integer"));
        // `cancelled` names the call to stop, while the answer below settles the cancel request
        // itself, which has an id of its own.
        transfers.cancel(*cancelled);
        return (*answer)(true, Json(nullptr));
    }
    // The kind is quoted as JSON, so quotes or control characters in it arrive escaped in the
    // error text.
    refuse(texts::invalid_request("unknown kind " + to_json_text(Json(*kind))));
}

}  // namespace

ListenerId ListenerRegistry::add(std::string_view event) {
    const ListenerId id = next_++;
    auto found = by_event_.find(event);
    // The 0 is the size of the new vector, so the event starts with an empty list and not with a
    // listener 0.
    if (found == by_event_.end()) found = by_event_.emplace(std::string(event), 0).first;
    found->second.push_back(id);
    return id;
}

bool ListenerRegistry::remove(std::string_view event, ListenerId listener) {
    const auto found = by_event_.find(event);
    if (found == by_event_.end()) return false;
    auto& ids = found->second;
    const auto at = std::find(ids.begin(), ids.end(), listener);
    if (at == ids.end()) return false;
    ids.erase(at);
    // Events without listeners keep no entry, so the map does not grow with names that are no
    // longer used. `ids` refers into the entry and must not be touched after this.
    if (ids.empty()) by_event_.erase(found);
    return true;
}

std::vector<ListenerId> ListenerRegistry::listeners_of(std::string_view event) const {
    const auto found = by_event_.find(event);
    if (found == by_event_.end()) return {};
    // A copy, so a caller can go through it while listeners are added or removed.
    return found->second;
}

void handle_request(std::string_view text, ListenerRegistry& listeners, Transfers& transfers,
                    CommandContext& context, Answer answer) {
    // Declared outside the try block so that the handlers can reach it. It stays null until an id
    // is known, and an exception before that point is dropped without an answer.
    std::shared_ptr<OnceAnswer> once;
    try {
        if (text.size() > MAX_REQUEST_BYTES) {
            if (const auto id = leading_id(text))
                answer(*id, false,
                       Json(texts::invalid_request("longer than " +
                                                   std::to_string(MAX_REQUEST_BYTES) + " bytes")));
            return;
        }
        // With false as the last argument a syntax error gives a discarded value instead of an
        // exception, so the id can still be picked out of the raw text.
        const Json request = Json::parse(text, nullptr, false);
        if (request.is_discarded()) {
            if (const auto id = leading_id(text))
                answer(*id, false, Json(texts::invalid_request("not a JSON text")));
            return;
        }
        if (!request.is_object()) return;
        const auto id = usable_id(request);
        if (!id) return;
        // From here on `answer` has been moved away, and replies have to go through `once`.
        once = answer_for(*id, std::move(answer));
        handle_parsed(request, *id, once, listeners, transfers, context);
    } catch (const std::exception& error) {
        if (once && !once->answered()) (*once)(false, Json(texts::invalid_request(error.what())));
    } catch (...) {
        if (once && !once->answered()) (*once)(false, Json(std::string(texts::INVALID_REQUEST)));
    }
}

std::string to_json_text(const Json& value) {
    std::string out;
    out.reserve(size_hint(value));
    append_json(out, value);
    return out;
}

std::string reply_script(RequestId id, bool ok, const Json& value) {
    constexpr std::string_view PREFIX = "window.__vornBridge.reply(";
    std::string script;
    // The 32 covers what surrounds the value: up to 19 digits of a positive 64-bit id, ",false,"
    // with 7 characters and the closing parenthesis make 27.
    script.reserve(PREFIX.size() + 32 + size_hint(value));
    prefer_huge_pages(script.data(), script.capacity());
    script.append(PREFIX);
    script.append(std::to_string(id));
    script.append(ok ? ",true," : ",false,");
    append_json(script, value);
    script.push_back(')');
    return script;
}

PieceCall piece_call(RequestId id, std::size_t text, std::size_t number, std::size_t count,
                     std::string_view whole_text) {
    // For id 7, text 0, number 2, count 5 and a text of 1000 characters ending in "Ag==", `before`
    // is window.__vornBridge.part(7,0, and `after` is ,2,5,1000,"Ag==") with the piece going
    // between them.
    PieceCall call{.before = "window.__vornBridge.part(", .after = ","};
    call.before.append(std::to_string(id)).push_back(',');
    call.before.append(std::to_string(text)).push_back(',');
    call.after.append(std::to_string(number)).push_back(',');
    call.after.append(std::to_string(count)).push_back(',');
    call.after.append(std::to_string(whole_text.size())).push_back(',');
    // A text shorter than TEXT_ENDING is passed whole; without the minimum the start of the
    // substring would wrap below zero.
    const std::size_t ending = std::min(whole_text.size(), TEXT_ENDING);
    append_json_string(call.after, std::string(whole_text.substr(whole_text.size() - ending)));
    call.after.push_back(')');
    return call;
}

std::size_t piece_count(std::size_t length, std::size_t piece) {
    // Rounds up: 10 characters in pieces of 4 give 13 / 4 = 3. An empty text has no pieces, and a
    // piece size of 0 gives 0 instead of a division by zero.
    return piece == 0 ? 0 : (length + piece - 1) / piece;
}

std::string emit_script(ListenerId listener, std::string_view name, std::string_view payload_json) {
    constexpr std::string_view PREFIX = "window.__vornBridge.emit(";
    // The payload goes into a script as it is, so it has to be one JSON value and nothing more.
    const bool is_json = Json::accept(payload_json);
    std::string script;
    script.reserve(PREFIX.size() + 32 + name.size() + payload_json.size());
    script.append(PREFIX);
    script.append(std::to_string(listener));
    script.push_back(',');
    append_json_string(script, std::string(name));
    script.push_back(',');
    // A payload that is not valid JSON is delivered as null, so the listener is still called and
    // the script stays well formed.
    script.append(is_json ? payload_json : std::string_view("null"));
    script.push_back(')');
    return script;
}

}  // namespace vorn
