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

// Receives the one answer of a call, on whichever thread answers; it may keep the answer's text
// without a copy (a screenshot list is hundreds of MiB).
using Responder = std::function<void(Answer)>;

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

// Where a command runs. Synchronous commands answer in the order of the calls, one at a time, on
// the serial worker (or on the main thread for those that open a dialog); asynchronous ones run
// on the elastic command pool, any number at once, and answer through their Reply.
enum class CommandKind { Sync, Dialog, Async };

// One argument of a command, as the declaration gives it.
struct ArgInfo {
  std::string_view key;   // the camelCase key in the page's argument object
  std::string_view type;  // the value's form: text, bool, u16, u32, text[], or a record's name
  bool optional;          // a missing key or null reads as nothing
};

}  // namespace pellux::app
