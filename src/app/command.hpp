#pragma once
// One command call from the page, its answer, and the handle through which an asynchronous
// command answers, now or later.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace pellux::app {

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();  // the page's camelCase argument object
  // The window that sent the call ("main", ...) and its webview (a WebKitWebView*, null when the
  // call did not come from a window, e.g. pellux-invoke). Commands that need the application
  // handle take it from here, never from the arguments.
  std::string window_label;
  void* webview = nullptr;
};

// Success: the result's JSON text; failure: the error text (sent to the page as a JSON string).
using Answer = pellux::Result<std::string>;

// Receives the one answer of a call, on whichever thread answers.
using Responder = std::function<void(const Answer&)>;

// The answer of a call whose last Reply went away unanswered.
inline constexpr std::string_view kNoAnswerText = "Aucune réponse à cette commande.";

// The answer handle of one call. Copies share one answer: the first call sends it, later calls
// do nothing; when the last copy goes away unanswered, the call is answered with kNoAnswerText.
// So a body may keep it (in a timer, a pool task, a window's callback) and answer later, from any
// thread, and the page still gets exactly one answer.
class Reply {
 public:
  explicit Reply(Responder respond);

  // Sends the answer unless one was sent already.
  void operator()(Answer answer) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace pellux::app
