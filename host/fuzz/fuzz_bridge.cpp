// Fuzz target: the host's handling of one request text of the page, every command run against a
// desktop shell that answers at once (dialogs cancelled, handlers refused). Every request with a
// usable id is answered exactly once.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "bridge_protocol.h"

namespace {

class QuietShell : public vorn::Shell {
  public:
    void show_open_dialog(const vorn::OpenDialogSettings&,
                          std::function<void(vorn::DialogResult)> done) override {
        done(vorn::DialogCancelled{});
    }
    void show_save_dialog(const vorn::SaveDialogSettings&,
                          std::function<void(vorn::DialogResult)> done) override {
        done(vorn::DialogCancelled{});
    }
    bool open_with_default_handler(std::string_view) override { return false; }
    bool raise_main_window() override { return true; }
    void emit_event(std::string_view, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietShell shell;
    vorn::LaunchArg launch{std::nullopt};
    vorn::CommandContext context{launch, shell};
    // No file is read: the memory check refuses every model before its read.
    context.available_memory = [] { return std::optional<std::uint64_t>(0); };
    vorn::ListenerRegistry listeners;
    vorn::Transfers transfers;
    std::map<vorn::RequestId, int> answers;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vorn::handle_request(text, listeners, transfers, context,
                         [&](vorn::RequestId id, bool, const vorn::Json& value) {
                             if (++answers[id] > 1) __builtin_trap();  // answered twice
                             vorn::reply_script(id, true, value);
                         });
    return 0;
}
