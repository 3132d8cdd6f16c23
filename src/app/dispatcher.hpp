#pragma once
// The command dispatcher: every page call arrives here by name and is answered exactly once.
// Synchronous commands run on the calling (main) thread before the dispatcher returns;
// asynchronous ones run on the worker pool and answer from there.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/command.hpp"

namespace pellux::app {

enum class CommandKind { Sync, Async };
using CommandBody = Answer (*)(const CommandCall&);

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  CommandBody run;
};

// The 81 commands of the page, in a fixed table.
std::span<const CommandEntry> command_table();
// Exact match: same bytes, case-sensitive, no trimming.
const CommandEntry* find_command(std::string_view name);

// The text of a call whose name is not in the table; it names the name as sent.
std::string not_found_text(std::string_view name);

// Routes one call. false: the name is not in the table and the call was left unanswered.
// While a synchronous command runs (a file dialog's nested loop included), calls that arrive are
// queued and dispatched, in order, once it has answered.
bool invoke_handler(CommandCall call, Responder respond);
// invoke_handler, answering an unknown name with not_found_text.
void dispatch(CommandCall call, Responder respond);

// Automation only: accepts the internal command `__test_emit` {event, payload}.
void enable_test_commands(bool enabled);

// The reply text of the channel: {"ok":<result>} or {"err":"<text>"}.
std::string answer_json(const Answer& answer);

}  // namespace pellux::app
