#include <atomic>
#include <string>
#include <utility>

#include "app/command.hpp"

namespace pellux::app {

struct Reply::State {
  explicit State(Responder r) : respond(std::move(r)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The last copy of the Reply went away: a call nobody answered still gets its one answer.
  ~State() { send(fail(std::string(kNoAnswerText))); }

  void send(Answer answer) {
    if (sent.exchange(true)) return;
    try {
      respond(std::move(answer));
    } catch (...) {
      // The responder only hands the text to the page; nothing is left to tell anyone.
    }
  }

  Responder respond;
  std::atomic<bool> sent{false};
};

Reply::Reply(Responder respond) : state_(std::make_shared<State>(std::move(respond))) {}

void Reply::operator()(Answer answer) const {
  if (state_) state_->send(std::move(answer));
}

// A moved-from Reply has nothing left to answer.
bool Reply::answered() const { return !state_ || state_->sent.load(); }

}  // namespace pellux::app
