/*
 * Checks both directions of the bridge between the page and the program. Requests go in as text
 * through handle_request, which works on a listener registry, a set of transfers and a command
 * context that the Bridge fixture keeps from one request to the next; each answer is recorded with
 * its request id, so order and count can be compared. The other tests look at the script text sent
 * back to the page: replies, long answers cut into pieces, and events. The last one holds the
 * shared word table, the generated constants and the expected wire words against each other.
 */
#include "bridge_protocol.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

#include "bridge_words.h"
#include "test_support.h"

namespace vorn {
namespace {

using test::FakeShell;
using test::ScratchDir;

// One call of the answer callback. Comparing whole lists of these catches a missing, doubled or
// misplaced answer as well as a wrong value.
struct Answered {
    RequestId id;
    bool ok;
    Json value;

    bool operator==(const Answered&) const = default;
};

// Used by gtest to print a failed comparison. It is found through the namespace of Answered, so it
// must stay in the same one.
std::ostream& operator<<(std::ostream& out, const Answered& a) {
    return out << "(" << a.id << ", " << (a.ok ? "ok" : "error") << ", " << to_json_text(a.value)
               << ")";
}

class Bridge : public ::testing::Test {
  protected:
    ScratchDir dir;
    FakeShell shell;
    // Started without a model, which is why get_launch_model answers null in these tests.
    LaunchArg launch{std::nullopt};
    // Built from launch and shell, so it has to be declared after them: members are set up in the
    // order of their declaration.
    CommandContext context{launch, shell};
    ListenerRegistry listeners;
    Transfers transfers;
    std::vector<Answered> answers;

    // An answer may come during the call or later, when a dialog closes or a held read is run. The
    // callback writes to the fixture, which outlives both.
    void send(std::string_view text) {
        handle_request(text, listeners, transfers, context,
                       [this](RequestId id, bool ok, const Json& value) {
                           answers.push_back({id, ok, value});
                       });
    }
};

TEST_F(Bridge, MalformedRequestsAreAnsweredWhenTheyHaveAnIdAndDroppedOtherwise) {
    struct Case {
        std::string text;
        std::vector<Answered> expected;
    };
    // Takes a view rather than a C string so that an expected text can hold a zero byte, as the
    // one for the command "x\0y" does.
    const auto refused = [](RequestId id, std::string_view text) {
        return std::vector<Answered>{{id, false, Json(text)}};
    };
    // 100000 open brackets would use up the stack of a parser that calls itself for each level.
    // Alone the text has no id and gets no answer; as an argument in request 17 it is merely a
    // value of the wrong type.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    // An id counts only as a positive integer that fits 64 signed bits, so 0, -3, 1.5, "7" and
    // 9223372036854775808, one past the largest, are dropped. Where the text can't be parsed or is
    // too long, the id is still answered if it stands at the front: request 12 is cut off in the
    // middle and refused by number, while the long request with "kind" first gets no answer.
    const Case cases[] = {
        {"", {}},
        {"not json", {}},
        {"[1,2]", {}},
        {"42", {}},
        {"null", {}},
        {"\"text\"", {}},
        {nested, {}},
        {R"({"kind":"invoke","cmd":"get_launch_model","args":{}})", {}},
        {R"({"id":0,"kind":"invoke","cmd":"get_launch_model","args":{}})", {}},
        {R"({"id":-3,"kind":"invoke","cmd":"get_launch_model","args":{}})", {}},
        {R"({"id":1.5,"kind":"invoke","cmd":"get_launch_model","args":{}})", {}},
        {R"({"id":"7","kind":"invoke","cmd":"get_launch_model","args":{}})", {}},
        {R"({"id":null,"kind":"invoke","cmd":"get_launch_model","args":{}})", {}},
        {R"({"id":9223372036854775808,"kind":"listen","event":"x"})", {}},
        {R"({"id":1})", refused(1, "Invalid request: kind must be a string")},
        {R"({"id":2,"kind":"fly"})", refused(2, "Invalid request: unknown kind \"fly\"")},
        {R"({"id":3,"kind":"invoke"})", refused(3, "Invalid request: cmd must be a string")},
        {R"({"id":4,"kind":"invoke","cmd":5,"args":{}})",
         refused(4, "Invalid request: cmd must be a string")},
        {R"({"id":5,"kind":"invoke","cmd":"open_url","args":[]})",
         refused(5, "Invalid request: args must be an object")},
        {R"({"id":6,"kind":"invoke","cmd":"open_url","args":null})",
         refused(6, "Invalid request: args must be an object")},
        {R"({"id":7,"kind":"invoke","cmd":"nope","args":{}})", refused(7, "Unknown command: nope")},
        {R"({"id":8,"kind":"invoke","cmd":"get_launch_model"})", {{8, true, Json(nullptr)}}},
        {R"({"id":9,"kind":"invoke","cmd":"read_model_path","args":{"filePath":"a\u0000b.stl"}})",
         refused(9, "File not found.")},
        {R"({"id":10,"kind":"invoke","cmd":"x\u0000y","args":{}})",
         refused(10, std::string("Unknown command: x\0y", 20))},
        {R"({"id":11,"kind":"invoke","cmd":"open_url","args":{"url":"https://x\ud800"}})",
         refused(11, "Invalid request: not a JSON text")},  // a lone surrogate
        {R"({"id":12,"kind":"invoke","cmd":"open_u)",
         refused(12, "Invalid request: not a JSON text")},
        {"{\"id\":13,\"kind\":\"invoke\",\"cmd\":\"\xff\"}",
         refused(13, "Invalid request: not a JSON text")},
        {R"({"id":14,"kind":"listen"})", refused(14, "Invalid request: event must be a string")},
        {R"({"id":15,"kind":"unlisten","event":"open-file"})",
         refused(15, "Invalid request: listener must be an integer")},
        {R"({"id":16,"kind":"unlisten","event":"open-file","listener":"1"})",
         refused(16, "Invalid request: listener must be an integer")},
        {R"({"id":17,"kind":"invoke","cmd":"read_model_path","args":{"filePath":)" + nested + "}}",
         refused(17, "Invalid arguments for read_model_path: filePath must be a string")},
        {R"({"id":18,"kind":"invoke","cmd":"get_launch_model","args":{},"extra":[1,2]})",
         {{18, true, Json(nullptr)}}},
        {std::string(R"({"id":19,"kind":"invoke","cmd":"open_url","args":{"url":"https://)") +
             std::string(MAX_REQUEST_BYTES, 'a') + "\"}}",
         refused(19, "Invalid request: longer than 1048576 bytes")},
        {std::string(R"({"kind":"invoke","id":20,"cmd":"open_url","args":{"url":"https://)") +
             std::string(MAX_REQUEST_BYTES, 'a') + "\"}}",
         {}},  // too long, and the id is not where the page's bridge puts it
        {std::string("{\"id\":21,\"kind\":\"invoke\"\0}", 27),
         refused(21, "Invalid request: not a JSON text")},
        {R"({"id":22,"kind":"cancel"})",
         refused(22, "Invalid request: request must be an integer")},
        {R"({"id":23,"kind":"cancel","request":"5"})",
         refused(23, "Invalid request: request must be an integer")},
        {R"({"id":24,"kind":"cancel","request":99})", {{24, true, Json(nullptr)}}},
    };
    for (const Case& c : cases) {
        answers.clear();
        send(c.text);
        // Only the start of the text is shown, since some cases are longer than a megabyte.
        EXPECT_EQ(answers, c.expected) << c.text.substr(0, 120);
    }
    // Several of the refused requests name open_url, and none of them may get as far as the shell.
    EXPECT_TRUE(shell.open_attempts.empty());
}

TEST_F(Bridge, CommandsAnswerThroughTheirRequestId) {
    const std::string part = dir.write("part.stl", "abc");
    const Json request = {
        {"id", 41}, {"kind", "invoke"}, {"cmd", "read_model_path"}, {"args", {{"filePath", part}}}};
    // Nothing replaces the background runner in this test, and the answer is there as soon as send
    // returns.
    send(request.dump());
    // "YWJj" is the Base64 form of the three bytes "abc" written above.
    const Json model = {{"fileName", "part.stl"}, {"filePath", part}, {"data", "YWJj"}};
    ASSERT_EQ(answers, (std::vector<Answered>{{41, true, model}}));
    // Compares the text too, which fixes the order of the keys as the page receives them: name,
    // path, data.
    EXPECT_EQ(to_json_text(answers[0].value),
              R"({"fileName":"part.stl","filePath":)" + Json(part).dump() + R"(,"data":"YWJj"})");
}

TEST_F(Bridge, ADialogCallIsAnsweredOnceWhenItCloses) {
    const std::string part = dir.write("part.obj", "v");
    send(R"({"id":1,"kind":"invoke","cmd":"open_model_file","args":{}})");
    send(R"({"id":2,"kind":"listen","event":"open-file"})");
    // Request 1 is still waiting for its dialog, so request 2 overtakes it. The value 1 is the new
    // listener's id, not a request id.
    ASSERT_EQ(answers, (std::vector<Answered>{{2, true, Json(1)}}));
    // Closing the dialog gives the late answer, which still carries id 1 although another request
    // was handled in between.
    shell.close_dialog(DialogPickedPath{part});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].id, 1);
    EXPECT_TRUE(answers[1].ok);
    EXPECT_EQ(answers[1].value["fileName"], "part.obj");
}

// Reads that the test runs by hand, as a background thread would once it got to them.
struct HeldReads {
    // The first task of a pair does the reading, the second gives the answer. Keeping them apart
    // lets a test do something between the two.
    std::vector<std::pair<Task, Task>> held;
    // The pair stays in the list, so the indexes of later reads don't shift.
    void run(std::size_t index) {
        held[index].first();
        held[index].second();
    }
};

TEST_F(Bridge, ACancelStopsTheReadOfTheCallItNamesAndNoOther) {
    HeldReads reads;
    // Replaces the runner with one that only stores the tasks. Nothing is read until the test says
    // so, and the cancel is sure to come first.
    context.background = [&reads](Task work, Task then) {
        reads.held.emplace_back(std::move(work), std::move(then));
    };
    const std::string part = dir.write("part.stl", "abc");
    // Both requests read the same file, so only the id can tell the cancelled one from the other.
    const auto read = [&](int id) {
        return Json{{"id", id},
                    {"kind", "invoke"},
                    {"cmd", "read_model_path"},
                    {"args", {{"filePath", part}}}}
            .dump();
    };
    send(read(1));
    send(read(2));
    send(R"({"id":3,"kind":"cancel","request":1})");
    // The cancel answers its own request at once; request 1 gets nothing yet.
    ASSERT_EQ(answers, (std::vector<Answered>{{3, true, Json(nullptr)}}));
    EXPECT_TRUE(transfers.token(1).stop_requested());
    EXPECT_FALSE(transfers.token(2).stop_requested());

    ASSERT_EQ(reads.held.size(), 2u);
    // The stopped read is still run, and it must answer: the page waits for request 1 and gets an
    // error in place of the model. Request 2 carries on untouched, which makes the order of
    // answers 3, 1, 2.
    reads.run(0);
    reads.run(1);
    const Json model = {{"fileName", "part.stl"}, {"filePath", part}, {"data", "YWJj"}};
    EXPECT_EQ(answers,
              (std::vector<Answered>{{3, true, Json(nullptr)},
                                     {1, false, Json("The load was replaced by a newer one.")},
                                     {2, true, model}}));
}

TEST_F(Bridge, AnAnswerReadyBeforeItsCancelIsStillMarkedStoppedForItsDelivery) {
    HeldReads reads;
    context.background = [&reads](Task work, Task then) {
        reads.held.emplace_back(std::move(work), std::move(then));
    };
    const std::string part = dir.write("part.stl", "abc");
    send(Json{
        {"id", 7}, {"kind", "invoke"}, {"cmd", "read_model_path"}, {"args", {{"filePath", part}}}}
             .dump());
    reads.held[0].first();  // read and encoded, the answer not yet given
    // The cancel falls between the two halves of the read: the model is already encoded, but
    // request 7 hasn't been answered.
    send(R"({"id":8,"kind":"cancel","request":7})");
    reads.held[0].second();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].id, 7);
    // The answer exists, but the delivery that asks for the call's token is told to give it up
    // until the delivery ends the call.
    EXPECT_TRUE(transfers.token(7).stop_requested());
    // Ending the call clears its mark. Asking for the token of 7 again then gives one that isn't
    // stopped.
    transfers.end(7);
    EXPECT_FALSE(transfers.token(7).stop_requested());
}

TEST_F(Bridge, AnAnswerThatThrowsDoesNotEscape) {
    int calls = 0;
    // The exception comes from the answer callback itself. It must not leave handle_request, and
    // it must not be taken for a failed command either, which would answer the same request a
    // second time with an error.
    EXPECT_NO_THROW(handle_request(R"({"id":1,"kind":"listen","event":"open-file"})", listeners,
                                   transfers, context, [&](RequestId, bool, const Json&) {
                                       ++calls;
                                       throw std::runtime_error("page gone");
                                   }));
    EXPECT_EQ(calls, 1);
}

TEST_F(Bridge, ListenAndUnlistenKeepTheRegistry) {
    send(R"({"id":1,"kind":"listen","event":"open-file"})");
    send(R"({"id":2,"kind":"listen","event":"open-file"})");
    send(R"({"id":3,"kind":"listen","event":"other"})");
    // Listener ids are counted over all events together: "other" gets 3, not 1.
    EXPECT_EQ(answers,
              (std::vector<Answered>{{1, true, Json(1)}, {2, true, Json(2)}, {3, true, Json(3)}}));
    EXPECT_EQ(listeners.listeners_of("open-file"), (std::vector<ListenerId>{1, 2}));
    EXPECT_EQ(listeners.listeners_of("other"), (std::vector<ListenerId>{3}));
    EXPECT_TRUE(listeners.listeners_of("nothing").empty());

    answers.clear();
    send(R"({"id":4,"kind":"unlisten","event":"open-file","listener":1})");
    send(R"({"id":5,"kind":"unlisten","event":"open-file","listener":1})");  // twice is harmless
    send(R"({"id":6,"kind":"unlisten","event":"other","listener":2})");      // wrong event: kept
    // Each unlisten is answered with null whether or not it removed something, so only the
    // registry shows the difference: listener 1 is gone, and listener 3 survives the request that
    // named the wrong id for its event.
    EXPECT_EQ(answers,
              (std::vector<Answered>{
                  {4, true, Json(nullptr)}, {5, true, Json(nullptr)}, {6, true, Json(nullptr)}}));
    EXPECT_EQ(listeners.listeners_of("open-file"), (std::vector<ListenerId>{2}));
    EXPECT_EQ(listeners.listeners_of("other"), (std::vector<ListenerId>{3}));
}

TEST(ListenerRegistry, IdsAreNeverReused) {
    ListenerRegistry registry;
    const ListenerId first = registry.add("open-file");
    EXPECT_TRUE(registry.remove("open-file", first));
    // The return value tells whether this pair of event and id was registered, so the second try
    // gives false.
    EXPECT_FALSE(registry.remove("open-file", first));
    const ListenerId second = registry.add("open-file");
    // If the id were given out again, a late or repeated remove for the first listener would take
    // away the second.
    EXPECT_NE(first, second);
    EXPECT_EQ(registry.listeners_of("open-file"), (std::vector<ListenerId>{second}));
}

TEST(ReplyScript, Format) {
    struct Case {
        RequestId id;
        bool ok;
        Json value;
        std::string_view script;
    };
    // Keys keep the order in which they were set ("b" before "a"), non-ASCII text isn't escaped,
    // and a byte that is not valid UTF-8 becomes U+FFFD instead of failing the reply. The id
    // 9007199254740993 is 2^53 + 1, which a double can't hold, so its digits show that it is
    // printed as an integer.
    const Case cases[] = {
        {1, true, Json(nullptr), "window.__vornBridge.reply(1,true,null)"},
        {2, false, Json("File not found."),
         R"(window.__vornBridge.reply(2,false,"File not found."))"},
        {3, true, Json(7), "window.__vornBridge.reply(3,true,7)"},
        {4, true, Json{{"b", 1}, {"a", Json::array({true, "x"})}},
         R"(window.__vornBridge.reply(4,true,{"b":1,"a":[true,"x"]}))"},
        {5, false, Json("say \"hi\"\n\\ </script>"),
         R"(window.__vornBridge.reply(5,false,"say \"hi\"\n\\ </script>"))"},
        {6, true, Json("bad\xff"), "window.__vornBridge.reply(6,true,\"bad\xEF\xBF\xBD\")"},
        {9007199254740993, true, Json("模型"),
         "window.__vornBridge.reply(9007199254740993,true,\"模型\")"},
    };
    for (const Case& c : cases) EXPECT_EQ(reply_script(c.id, c.ok, c.value), c.script);
}

TEST(ReplyScript, MatchesTheLibrarysJsonForMixedValues) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Mixes plain text, characters that JSON must escape, and UTF-8 sequences of two, three and
    // four bytes. Each piece is valid on its own, so any joined text is valid as well and dump()
    // doesn't throw.
    const std::string pieces[] = {"abc",   "\"",
                                  "\\",    "\n",
                                  "\t",    std::string("\0", 1),
                                  "é",     "\x7f",
                                  "+/=",   "\xF0\x9F\x98\x80",
                                  "\u2028"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int i = 0; i < 6; ++i) text += pieces[random() % std::size(pieces)];
        const Json value = {{"fileName", text}, {"list", Json::array({text, round, nullptr})}};
        const std::string script = reply_script(round + 1, true, value);
        const std::string prefix =
            "window.__vornBridge.reply(" + std::to_string(round + 1) + ",true,";
        ASSERT_TRUE(script.starts_with(prefix));
        ASSERT_TRUE(script.ends_with(")"));
        // Cuts off the call before the value and the closing bracket after it, which leaves just
        // the JSON.
        const std::string json = script.substr(prefix.size(), script.size() - prefix.size() - 1);
        EXPECT_EQ(json, value.dump()) << text;
    }
}

TEST(ReplyScript, EverySpecialByteIsFoundAtEveryPlaceInAWord) {
    // The space is here for the opposite reason: it sits next to the control characters but must
    // be copied unchanged.
    const std::string specials[] = {"\"",       "\\",   "\n", std::string("\0", 1), "\x1f", "\x7f",
                                    "\xc3\xa9", "\xff", " "};
    for (const std::string& special : specials) {
        // Twenty positions cover each offset in two whole 8-byte words and in the four bytes left
        // over, so code that scans a word at a time is tested both in its main loop and in its
        // tail.
        for (std::size_t at = 0; at < 20; ++at) {
            std::string text(20, 'A');
            text.replace(at, 1, special);
            const std::string json = to_json_text(Json(text));
            // The reference has to use the replace handler, because one of the specials is the
            // lone byte \xff, on which a plain dump() throws.
            EXPECT_EQ(json, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace))
                << "special byte " << static_cast<int>(static_cast<unsigned char>(special[0]))
                << " at " << at;
        }
    }
}

TEST(ReplyScript, LargeBase64ResultIsCarriedWhole) {
    std::string data(30 * 1024 * 1024, 'A');
    // The marks are seven apart, which doesn't divide a power of two. They fall at a different
    // place in each neighbouring word or block, so a block that is lost or copied twice changes
    // the text.
    for (std::size_t i = 0; i < data.size(); i += 7) data[i] = '+';
    const Json value = {{"fileName", "big.stl"}, {"filePath", "/m/big.stl"}, {"data", data}};
    const std::string script = reply_script(3, true, value);
    const std::string expected =
        R"(window.__vornBridge.reply(3,true,{"fileName":"big.stl","filePath":"/m/big.stl","data":")" +
        data + "\"})";
    EXPECT_TRUE(script == expected);  // not EXPECT_EQ: a failure would print 30 MB
}

// The script is returned in two halves, and the caller puts the piece itself between them, either
// as a quoted string or as the name of a script variable such as p.
TEST(PieceCall, NamesTheRequestTheTextHowFarTheAnswerIsAndHowTheTextEnds) {
    // The text has 8 characters, so the call ends with 8 and the last four of them, "RA==".
    const PieceCall first = piece_call(12, 0, 0, 3, "QUJDRA==");
    EXPECT_EQ(first.before + "\"QUJD\"" + first.after,
              R"(window.__vornBridge.part(12,0,"QUJD",0,3,8,"RA=="))");
    // A text shorter than four characters is its own ending: length 2 and "AB".
    const PieceCall last = piece_call(9007199254740993, 1, 49, 50, "AB");
    EXPECT_EQ(last.before + "p" + last.after,
              R"(window.__vornBridge.part(9007199254740993,1,p,49,50,2,"AB"))");
    // The ending is a script string, whatever characters it holds.
    const PieceCall quoted = piece_call(1, 0, 0, 1, R"(xy"\)");
    EXPECT_EQ(quoted.after, R"(,0,1,4,"xy\"\\"))");
}

TEST(PieceCall, CountsEveryPieceIncludingAShortLastOne) {
    struct Case {
        std::size_t length;
        std::size_t piece;
        std::size_t count;
    };
    // The count is rounded up: 9 characters in pieces of 4 make 3. An empty text has no pieces,
    // and a piece size of 0 gives 0 instead of a division by zero. In the last case 139810133 /
    // 2097152 is about 66.7, so 67 pieces.
    const Case cases[] = {
        {1, 4, 1}, {4, 4, 1}, {5, 4, 2}, {8, 4, 2},
        {9, 4, 3}, {0, 4, 0}, {3, 0, 0}, {100 * 1024 * 1024 * 4 / 3, 2 * 1024 * 1024, 67},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(piece_count(c.length, c.piece), c.count) << c.length << " / " << c.piece;
    }
}

TEST(EmitScript, Format) {
    // The payload is JSON text already and goes in as it stands, while the event name is plain
    // text and is quoted here, as the next check shows.
    EXPECT_EQ(emit_script(3, "open-file", R"("/m/part.stl")"),
              R"(window.__vornBridge.emit(3,"open-file","/m/part.stl"))");
    EXPECT_EQ(emit_script(1, "say \"x\"", "null"),
              R"(window.__vornBridge.emit(1,"say \"x\"",null))");
    EXPECT_EQ(emit_script(2, "e", R"({"a":[1,2]})"),
              R"(window.__vornBridge.emit(2,"e",{"a":[1,2]}))");
    // Text that is not one JSON value never reaches the page as script.
    EXPECT_EQ(emit_script(4, "e", "1); alert(1"), "window.__vornBridge.emit(4,\"e\",null)");
    EXPECT_EQ(emit_script(5, "e", ""), "window.__vornBridge.emit(5,\"e\",null)");
}

// The words on the wire stay as the page, the real-program tests and the Windows side know them,
// and the generated header holds every word of the table, under the name its key gives.
TEST(BridgeWords, TheHeaderHoldsEveryWordOfTheTableAsItTravels) {
    struct Word {
        // The group and key find the word in the table file; the constant comes from the generated
        // header.
        std::string group;
        std::string key;
        std::string_view constant;
        std::string_view wire;
    };
    const Word words[] = {
        {"commands", "getLaunchModel", command::GET_LAUNCH_MODEL, "get_launch_model"},
        {"commands", "readModelPath", command::READ_MODEL_PATH, "read_model_path"},
        {"commands", "openModelFile", command::OPEN_MODEL_FILE, "open_model_file"},
        {"commands", "openInDefaultApp", command::OPEN_IN_DEFAULT_APP, "open_in_default_app"},
        {"commands", "openUrl", command::OPEN_URL, "open_url"},
        {"commands", "savePicture", command::SAVE_PICTURE, "save_picture"},
        {"commands", "sideFileRoute", command::SIDE_FILE_ROUTE, "side_file_route"},
        {"events", "openFile", event::OPEN_FILE, "open-file"},
        {"events", "refusal", event::REFUSAL, "refusal"},
        {"events", "viewRestarted", event::VIEW_RESTARTED, "view-restarted"},
        {"keys", "fileName", key::FILE_NAME, "fileName"},
        {"keys", "filePath", key::FILE_PATH, "filePath"},
        {"keys", "data", key::DATA, "data"},
        {"keys", "route", key::ROUTE, "route"},
        {"keys", "size", key::SIZE, "size"},
        {"keys", "byRoute", key::BY_ROUTE, "byRoute"},
        {"keys", "url", key::URL, "url"},
    };
    std::ifstream file(test::bridge_file());
    const nlohmann::json table = nlohmann::json::parse(file);
    std::map<std::string, std::size_t> counted;
    // The expected word is written out here, so a change made in the table and carried into the
    // header still fails until this list is changed too. A key that is missing from the table
    // makes at() throw, which fails the test as well.
    for (const Word& word : words) {
        EXPECT_EQ(word.constant, word.wire) << word.key;
        EXPECT_EQ(table.at(word.group).at(word.key).get<std::string>(), word.wire) << word.key;
        ++counted[word.group];
    }
    // Compares the number of rows with the size of each group, so a word added to one of these
    // groups without a row above is noticed.
    for (const auto& [group, count] : counted) EXPECT_EQ(table.at(group).size(), count) << group;
}

}  // namespace
}  // namespace vorn
