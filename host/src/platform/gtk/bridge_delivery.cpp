#include "bridge_delivery.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::gtk {

namespace {

// Strings at least this long travel beside the script instead of inside it (see deliver_reply).
constexpr std::size_t BIG_STRING = 64 * 1024;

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

// Writes `value` as a script expression in which every big string is replaced by the name of a
// function parameter, and collects those strings.
void append_expression(std::string& out, const Json& value, std::vector<const std::string*>& big) {
    if (is_big_string(value)) {
        out.append("a").append(std::to_string(big.size()));
        big.push_back(&value.get_ref<const std::string&>());
    } else if (value.is_object()) {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out.push_back(',');
            first = false;
            out.append(to_json_text(Json(key))).push_back(':');
            append_expression(out, item, big);
        }
        out.push_back('}');
    } else if (value.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first) out.push_back(',');
            first = false;
            append_expression(out, item, big);
        }
        out.push_back(']');
    } else {
        out.append(to_json_text(value));
    }
}

// A GVariant string holding a copy of `text`; the check for UTF-8 is skipped, the text is ASCII.
GVariant* ascii_variant(const std::string& text) {
    auto* copy = new std::string(text);
    // The std::string's own terminating NUL belongs to the serialised GVariant string.
    GBytes* bytes = g_bytes_new_with_free_func(
        copy->data(), copy->size() + 1,
        [](gpointer data) { delete static_cast<std::string*>(data); }, copy);
    GVariant* variant = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
    g_bytes_unref(bytes);
    return variant;
}

}  // namespace

void evaluate_in_page(WebKitWebView* view, std::string script) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void deliver_reply(WebKitWebView* view, RequestId id, bool ok, const Json& value) {
    if (!holds_big_string(value)) {
        evaluate_in_page(view, reply_script(id, ok, value));
        return;
    }
    // A big string inside a script text is lexed character by character and turned into an
    // atom by the page's script engine, which is slow for the 100 MB and more of a large model
    // file's base64. Handed over as an argument of a function call it arrives as a plain string.
    // Both ways of running script keep their order, so answers still arrive in sequence.
    std::vector<const std::string*> big;
    std::string body = "window.__vornBridge.reply(";
    body.append(std::to_string(id)).append(ok ? ",true," : ",false,");
    append_expression(body, value, big);
    body.push_back(')');

    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    for (std::size_t i = 0; i < big.size(); ++i) {
        std::string name = "a";
        name.append(std::to_string(i));
        g_variant_builder_add(&arguments, "{sv}", name.c_str(), ascii_variant(*big[i]));
    }
    webkit_web_view_call_async_javascript_function(
        view, body.data(), static_cast<gssize>(body.size()), g_variant_builder_end(&arguments),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vorn::gtk
