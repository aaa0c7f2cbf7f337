#include "page_events.h"

#include <gtest/gtest.h>

#include <optional>

#include "test_support.h"

namespace vorn {
namespace {

// The page's requests go through the real request handler, as the bridge sends them.
class PageEventsTest : public ::testing::Test {
  protected:
    test::FakeShell shell;
    LaunchArg launch{std::nullopt};
    CommandContext context{launch, shell};
    PageEvents events;
    Transfers transfers;
    std::vector<std::string> ran;  // answers and event scripts, in the order the page gets them

    void send(std::string_view text) {
        handle_request(text, events.listeners(), transfers, context,
                       [this](RequestId id, bool ok, const Json& value) {
                           ran.push_back(reply_script(id, ok, value));
                       });
        for (std::string& script : events.release_held()) ran.push_back(std::move(script));
    }
    void emit(std::string_view name, std::string_view path) {
        for (std::string& script : events.emit(name, to_json_text(Json(path))))
            ran.push_back(std::move(script));
    }
    static std::string delivered(ListenerId listener, std::string_view path) {
        return emit_script(listener, "open-file", to_json_text(Json(path)));
    }
};

TEST_F(PageEventsTest, AnEventBeforeAnyListenerWaitsForTheFirstAndOnlyTheNewestIsKept) {
    emit("open-file", "/a.stl");
    emit("open-file", "/b.stl");
    EXPECT_TRUE(ran.empty());

    send(R"({"id":1,"kind":"invoke","cmd":"get_launch_model","args":{}})");
    send(R"({"id":2,"kind":"listen","event":"other"})");  // another event's listener: still held
    send(R"({"id":3,"kind":"listen","event":"open-file"})");
    EXPECT_EQ(ran, (std::vector<std::string>{
                       reply_script(1, true, Json(nullptr)), reply_script(2, true, Json(1)),
                       reply_script(3, true, Json(2)), delivered(2, "/b.stl")}));

    // Delivered once: a second listener does not get it again; later events go straight out.
    ran.clear();
    send(R"({"id":4,"kind":"listen","event":"open-file"})");
    emit("open-file", "/c.stl");
    EXPECT_EQ(ran, (std::vector<std::string>{reply_script(4, true, Json(3)), delivered(2, "/c.stl"),
                                             delivered(3, "/c.stl")}));
}

TEST_F(PageEventsTest, AHeldEventOutlivesADocumentThatNeverListened) {
    send(R"({"id":1,"kind":"listen","event":"open-file"})");
    events.new_document();
    emit("open-file", "/late.stl");  // the old document's listener is gone with it
    EXPECT_EQ(ran, (std::vector<std::string>{reply_script(1, true, Json(1))}));

    events.new_document();  // a reload before anyone listened keeps it
    ran.clear();
    send(R"({"id":1,"kind":"listen","event":"open-file"})");
    EXPECT_EQ(
        ran, (std::vector<std::string>{reply_script(1, true, Json(1)), delivered(1, "/late.stl")}));
}

TEST_F(PageEventsTest, HeldIsReplacedAndAnUnlistenedEventIsHeldAgain) {
    send(R"({"id":1,"kind":"listen","event":"open-file"})");
    send(R"({"id":2,"kind":"unlisten","event":"open-file","listener":1})");
    events.hold("open-file", to_json_text(Json("/x.stl")));
    emit("open-file", "/y.stl");
    ran.clear();
    send(R"({"id":3,"kind":"listen","event":"open-file"})");
    EXPECT_EQ(ran,
              (std::vector<std::string>{reply_script(3, true, Json(2)), delivered(2, "/y.stl")}));
}

}  // namespace
}  // namespace vorn
