// Answers a call exactly once: the first answer goes through, later ones are dropped, and an
// answer still owed when the helper goes away can be given by a fallback, so no caller waits
// forever. The command dispatch and the page-bridge protocol both answer through it.
#pragma once

#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vorn {

template <typename... Args>
class AnswerOnce {
  public:
    using Answer = std::function<void(Args...)>;
    using Fallback = std::tuple<std::decay_t<Args>...>;

    explicit AnswerOnce(Answer answer, std::optional<Fallback> if_unanswered = std::nullopt)
        : answer_(std::move(answer)), if_unanswered_(std::move(if_unanswered)) {}
    AnswerOnce(const AnswerOnce&) = delete;
    AnswerOnce& operator=(const AnswerOnce&) = delete;
    ~AnswerOnce() {
        if (answered() || !if_unanswered_) return;
        try {
            std::apply(*this, std::move(*if_unanswered_));
        } catch (...) {
            // A destructor must not throw; the fallback is a last resort.
        }
    }

    // Dropped when the call has been answered before.
    template <typename... Given>
    void operator()(Given&&... given) {
        if (answered()) return;
        Answer answer = std::exchange(answer_, nullptr);
        answer(std::forward<Given>(given)...);
    }

    bool answered() const { return !answer_; }

  private:
    Answer answer_;
    std::optional<Fallback> if_unanswered_;
};

}  // namespace vorn
