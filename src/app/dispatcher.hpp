#pragma once
// The command dispatcher: every page call arrives here by name and is answered exactly once.
// The routing and the argument reading come from the declaration (app/commands/declaration.hpp).
// Synchronous commands run one at a time, in the order of the calls, on the serial worker (those
// that open a dialog on the main thread); asynchronous ones run on the command pool. The
// dispatcher returns before any command has run, and the main loop runs no command but a dialog.
#include <span>
#include <string>
#include <string_view>

#include "app/command.hpp"

namespace pellux::app {

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  std::span<const ArgInfo> args;  // in reading order
  bool bridge_method;
  // Reads the arguments (the first bad one answers the argument error) and runs the body.
  void (*start)(const CommandCall& call, const Reply& reply);
};

// The page's commands, in their declared order.
std::span<const CommandEntry> command_table();
// Exact match: same bytes, case-sensitive, no trimming.
const CommandEntry* find_command(std::string_view name);

// The text of a call whose name is not in the table; it names the name as sent.
std::string not_found_text(std::string_view name);

// Routes one call. false: the name is not in the table and the call was left unanswered.
bool invoke_handler(CommandCall call, Responder respond);
// invoke_handler, answering an unknown name with not_found_text.
void dispatch(CommandCall call, Responder respond);

// Automation only: accepts the internal commands `__test_emit` {event, payload} and
// `__test_file_dialog` {path} (the next file dialog answers path, or null for cancelled).
void enable_test_commands(bool enabled);

// The reply text of the channel: {"ok":<result>} or {"err":"<text>"}. The answer taken whole
// becomes the reply in its own buffer (moved, not copied, when it has room for the envelope).
std::string answer_json(const Answer& answer);
std::string answer_json(Answer&& answer);

}  // namespace pellux::app
