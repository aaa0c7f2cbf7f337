#include "bridge_delivery.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::gtk {

namespace {

// Strings at least this long reach the page in pieces ahead of their reply (see deliver_reply).
constexpr std::size_t BIG_STRING = 64 * 1024;
// Measured with 100 MB files: 2 MiB pieces were faster than 8 MiB ones or one whole text.
constexpr std::size_t PIECE = 2 * 1024 * 1024;
// Pieces sent ahead of what the page has taken in: enough to keep both processes busy.
constexpr int PIECES_ON_THE_WAY = 3;

bool is_plain_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte != 0 && byte < 0x80;
    });
}

bool is_big_string(const Json& value) {
    return value.is_string() && value.get_ref<const std::string&>().size() >= BIG_STRING &&
           is_plain_ascii(value.get_ref<const std::string&>());
}

bool holds_big_string(const Json& value) {
    if (is_big_string(value)) return true;
    if (value.is_object() || value.is_array()) {
        return std::any_of(value.begin(), value.end(),
                           [](const Json& item) { return holds_big_string(item); });
    }
    return false;
}

// Writes `value` as a script expression in which every big string is replaced by a call that
// takes the string's pieces back, and collects those strings.
void append_expression(std::string& out, const Json& value, RequestId id,
                       std::vector<const std::string*>& big) {
    if (is_big_string(value)) {
        out.append("window.__vornBridge.take(").append(std::to_string(id)).push_back(',');
        out.append(std::to_string(big.size())).push_back(')');
        big.push_back(&value.get_ref<const std::string&>());
    } else if (value.is_object()) {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out.push_back(',');
            first = false;
            out.append(to_json_text(Json(key))).push_back(':');
            append_expression(out, item, id, big);
        }
        out.push_back('}');
    } else if (value.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first) out.push_back(',');
            first = false;
            append_expression(out, item, id, big);
        }
        out.push_back(']');
    } else {
        out.append(to_json_text(value));
    }
}

// A GVariant string holding a copy of `text`; the check for UTF-8 is skipped, the text is ASCII.
GVariant* ascii_variant(std::string_view text) {
    auto* copy = new std::string(text);
    // The std::string's own terminating NUL belongs to the serialised GVariant string.
    GBytes* bytes = g_bytes_new_with_free_func(
        copy->data(), copy->size() + 1,
        [](gpointer data) { delete static_cast<std::string*>(data); }, copy);
    GVariant* variant = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
    g_bytes_unref(bytes);
    return variant;
}

// One big answer on its way to the page, a few pieces at a time.
struct Delivery {
    WebKitWebView* view;  // a reference of ours
    RequestId id = 0;
    Json value;
    std::string reply;
    std::vector<const std::string*> big;
    std::stop_token stop;
    std::function<void()> done;
    std::size_t text = 0;  // the big string whose pieces go now
    std::size_t at = 0;    // where its next piece starts
    std::size_t sent = 0;
    std::size_t pieces = 0;  // of all big strings together
    int on_the_way = 0;
    bool finished = false;

    Delivery(WebKitWebView* web_view, Json answer, std::stop_token stopped,
             std::function<void()> when_done)
        : view(WEBKIT_WEB_VIEW(g_object_ref(web_view))),
          value(std::move(answer)),
          stop(std::move(stopped)),
          done(std::move(when_done)) {}
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    ~Delivery() { g_object_unref(view); }
};

using DeliveryHandle = std::shared_ptr<Delivery>;

void send_pieces(const DeliveryHandle& delivery);

// Called when the page has taken a piece in (or failed to): the next one may go.
void on_piece_taken(GObject* source, GAsyncResult* result, gpointer data, bool as_argument) {
    std::unique_ptr<DeliveryHandle> delivery(static_cast<DeliveryHandle*>(data));
    auto* view = WEBKIT_WEB_VIEW(source);
    JSCValue* value =
        as_argument ? webkit_web_view_call_async_javascript_function_finish(view, result, nullptr)
                    : webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
    if (value != nullptr) g_object_unref(value);
    (*delivery)->on_the_way--;
    send_pieces(*delivery);
}

void send_piece_in_script(const DeliveryHandle& delivery, const PieceCall& call,
                          std::string_view piece) {
    std::string script;
    script.reserve(call.before.size() + piece.size() + call.after.size() + 2);
    script.append(call.before).push_back('"');
    script.append(piece).push_back('"');
    script.append(call.after);
    webkit_web_view_evaluate_javascript(
        delivery->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            on_piece_taken(source, result, data, false);
        },
        new DeliveryHandle(delivery));
}

void send_piece_as_argument(const DeliveryHandle& delivery, const PieceCall& call,
                            std::string_view piece) {
    const std::string body = call.before + "p" + call.after;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "p", ascii_variant(piece));
    // The arguments are held by a reference of our own and let go after the call, which copies
    // what it needs: handed over floating, the piece was never freed (2 MiB each time).
    GVariant* held = g_variant_ref_sink(g_variant_builder_end(&arguments));
    webkit_web_view_call_async_javascript_function(
        delivery->view, body.data(), static_cast<gssize>(body.size()), held, nullptr, nullptr,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            on_piece_taken(source, result, data, true);
        },
        new DeliveryHandle(delivery));
    g_variant_unref(held);
}

// Ends the delivery: the reply goes last, so it finds all pieces in place and the page learns
// the answer once; a delivery the page gave up on sends nothing more.
void finish(Delivery& delivery) {
    delivery.finished = true;
    if (!delivery.stop.stop_requested()) evaluate_in_page(delivery.view, std::move(delivery.reply));
    delivery.value = Json();
    delivery.reply = std::string();
    if (delivery.done) std::exchange(delivery.done, nullptr)();
}

// Long texts go ahead in pieces, so that the page's process takes in one piece while this one
// prepares the next. A piece inside a script text costs the page most (it is lexed there); a
// piece handed over as a call argument costs this process most (it converts the argument into a
// script value): taking turns between the two keeps both processes busy. Both ways of running
// script keep their order. Only PIECES_ON_THE_WAY are sent ahead of what the page has taken in,
// so that a newer load's cancel is heard before the rest of an older answer is sent.
void send_pieces(const DeliveryHandle& delivery) {
    Delivery& d = *delivery;
    if (d.finished) return;
    if (d.stop.stop_requested()) return finish(d);
    while (d.on_the_way < PIECES_ON_THE_WAY && d.text < d.big.size()) {
        const std::string_view text = *d.big[d.text];
        const PieceCall call = piece_call(d.id, d.text, d.sent, d.pieces, text);
        const std::string_view piece = text.substr(d.at, PIECE);
        d.on_the_way++;
        if (d.sent++ % 2 == 0)
            send_piece_in_script(delivery, call, piece);
        else
            send_piece_as_argument(delivery, call, piece);
        d.at += PIECE;
        if (d.at >= text.size()) {
            d.text++;
            d.at = 0;
        }
    }
    if (d.text >= d.big.size()) finish(d);
}

}  // namespace

void evaluate_in_page(WebKitWebView* view, std::string script) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void deliver_reply(WebKitWebView* view, RequestId id, bool ok, Json value, std::stop_token stop,
                   std::function<void()> done) {
    if (!holds_big_string(value)) {
        if (!stop.stop_requested()) evaluate_in_page(view, reply_script(id, ok, value));
        if (done) done();
        return;
    }
    auto delivery =
        std::make_shared<Delivery>(view, std::move(value), std::move(stop), std::move(done));
    delivery->reply = "window.__vornBridge.reply(";
    delivery->reply.append(std::to_string(id)).append(ok ? ",true," : ",false,");
    append_expression(delivery->reply, delivery->value, id, delivery->big);
    delivery->reply.push_back(')');
    delivery->id = id;
    for (const std::string* text : delivery->big)
        delivery->pieces += piece_count(text->size(), PIECE);
    send_pieces(delivery);
}

}  // namespace vorn::gtk
