/*
 * Checks a wrapper that lets one answer through to a callback and, if none came, sends a fallback
 * when it is destroyed. The tests record what the callback receives, and most of them put the
 * wrapper in an inner scope so that its destructor has run before the record is compared. They
 * cover a second answer, a missing fallback, a callback that throws, and calls with several
 * arguments.
 */
#include "answer_once.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn {
namespace {

using Answers = std::vector<std::string>;

TEST(AnswerOnce, OnlyTheFirstAnswerGoesThrough) {
    Answers answers;
    {
        AnswerOnce<std::string> once([&](std::string text) { answers.push_back(text); },
                                     std::tuple<std::string>{"fallback"});
        EXPECT_FALSE(once.answered());
        once("first");
        EXPECT_TRUE(once.answered());
        // Dropped silently: the second call neither throws nor reaches the callback.
        once("second");
    }
    EXPECT_EQ(answers, (Answers{"first"}));  // neither the second answer nor the fallback
}

TEST(AnswerOnce, AnUnansweredCallGetsTheFallbackOnce) {
    struct Case {
        const char* what;
        std::optional<std::tuple<std::string>> fallback;
        Answers expected;
    };
    const Case cases[] = {
        {"with a fallback", std::tuple<std::string>{"no answer"}, {"no answer"}},
        {"without one", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        Answers answers;
        {
            AnswerOnce<std::string> once([&](std::string text) { answers.push_back(text); },
                                         c.fallback);
        }
        // Nothing called the wrapper, so whatever is recorded came from its destructor; without a
        // fallback the list stays empty.
        EXPECT_EQ(answers, c.expected) << c.what;
    }
}

TEST(AnswerOnce, AnAnswerThatThrowsStillCountsAndTheFallbackCannotThrowOut) {
    int calls = 0;
    {
        AnswerOnce<int> once(
            [&](int) {
                ++calls;
                throw std::runtime_error("the page is gone");
            },
            std::tuple<int>{0});
        // The exception reaches whoever gave the answer, yet the answer counts as given. The call
        // with 2 and the destructor's fallback therefore don't run the callback again.
        EXPECT_THROW(once(1), std::runtime_error);
        EXPECT_TRUE(once.answered());
        once(2);
    }
    EXPECT_EQ(calls, 1);

    calls = 0;
    // No answer is given here, so the destructor itself calls the throwing callback. If the
    // exception left the destructor, the program would end rather than this check fail.
    EXPECT_NO_THROW({
        AnswerOnce<int> once(
            [&](int) {
                ++calls;
                throw std::runtime_error("the page is gone");
            },
            std::tuple<int>{0});
    });
    EXPECT_EQ(calls, 1);  // the fallback was tried once, and its throw stayed inside
}

TEST(AnswerOnce, PassesEveryArgument) {
    std::vector<std::pair<bool, std::string>> answers;
    // No fallback is passed, so the wrapper can be made from the callback alone.
    AnswerOnce<bool, const std::string&> once(
        [&](bool ok, const std::string& text) { answers.emplace_back(ok, text); });
    once(false, std::string("Invalid request"));
    once(true, std::string("late"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::make_pair(false, std::string("Invalid request")));
}

}  // namespace
}  // namespace vorn
