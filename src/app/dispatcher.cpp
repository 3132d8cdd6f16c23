/*
 * Builds the command table at compile time from the declared command list. Each entry pairs a
 * name, kind and argument list with a starter made from the template start, which reads the
 * arguments in order and then calls the matching cmd_ body. invoke_handler looks a name up, wraps
 * the responder in a Reply and posts the call to the command pool for asynchronous commands or to
 * the serial queue otherwise. run_guarded turns any exception into a failed answer. The two test
 * commands resolve only while g_test_commands is set, and answer_json writes the envelope the page
 * receives.
 */
#include "app/dispatcher.hpp"

#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "app/commands/bodies.hpp"
#include "app/commands/description.hpp"
#include "app/emit.hpp"
#include "app/task_pool.hpp"
#include "platform/file_dialog.hpp"
#include "records/args.hpp"
#include "records/codec.hpp"

namespace pellux::app {

namespace {

using Starter = void (*)(const CommandCall&, const Reply&);

// One argument into its slot; false once an argument failed (later ones are not read).
template <class A>
bool read_arg(const CommandCall& call, std::optional<typename A::type>& slot, std::optional<Error>& error) {
  // records::arg reads A::key from the call's arguments and names the command in its error; on
  // failure the error is kept and false stops the fold in start from calling read_arg again.
  auto value = records::arg<typename A::type>(call.args, call.name, A::key);
  if (!value) {
    error = std::move(value).take_error();
    return false;
  }
  slot.emplace(std::move(*value));
  return true;
}

// Reads the arguments in their declared order, then runs the body with them.
template <CommandKind Kind, class R, auto Body, class... A>
void start(const CommandCall& call, const Reply& reply) {
  // Each argument sits in an optional so the tuple exists before any reading; after the fold every
  // slot is engaged exactly when error is still empty.
  std::tuple<std::optional<typename A::type>...> values;
  std::optional<Error> error;
  // The && fold reads left to right and short-circuits: with arguments a, b and c where b is bad,
  // c is never read and b's error is the answer.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)(read_arg<A>(call, std::get<I>(values), error) && ...);
  }(std::index_sequence_for<A...>{});
  if (error) return reply(std::move(*error));
  std::apply(
      [&](auto&... value) {
        // Async bodies get the typed ReplyWith<R> and answer themselves, possibly later from
        // another thread; sync bodies return a value that answer_record writes and that is
        // answered here at once.
        if constexpr (Kind == CommandKind::Async) {
          Body(ReplyWith<R>(reply), std::move(*value)...);
        } else {
          reply(answer_record(Body(std::move(*value)...)));
        }
      },
      values);
}

// There is one starter per declared command, in declaration order, so kStarters[I] matches
// kCommandInfos[I]; __VA_OPT__ drops the comma for a command without arguments.
#define PELLUX_STARTER(name, kind, result, ...) \
  &start<CommandKind::kind, result, &cmd_##name __VA_OPT__(, ) __VA_ARGS__>,
constexpr std::array<Starter, kCommandInfos.size()> kStarters = {PELLUX_COMMANDS(PELLUX_STARTER, PELLUX_ARG_TYPE)};
#undef PELLUX_STARTER

constexpr auto kCommands = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<CommandEntry, sizeof...(I)>{CommandEntry{kCommandInfos[I].name, kCommandInfos[I].kind,
                                                             kCommandInfos[I].args, kCommandInfos[I].bridge_method,
                                                             kStarters[I]}...};
}(std::make_index_sequence<kCommandInfos.size()>{});

// The count is fixed: adding or removing a declared command fails the build until this number
// changes with it.
static_assert(kCommands.size() == 82, "the page speaks 82 commands");

// Automation only: lets the end-to-end tests make the core send an event.
void start_test_emit(const CommandCall& call, const Reply& reply) {
  // event is required. A missing payload is sent as null, and a present one is re-serialized
  // compactly. A refusal from emit_json, such as a bad event name, is the answer; otherwise the
  // answer is null.
  auto event = records::arg<std::string>(call.args, call.name, "event");
  if (!event) return reply(std::move(event).take_error());
  auto it = call.args.find("payload");
  std::string payload = it == call.args.end() ? "null" : records::to_compact(*it);
  if (auto sent = emit_json(*event, std::move(payload)); !sent) return reply(std::move(sent).take_error());
  reply(std::string("null"));
}
constexpr CommandEntry kTestEmit{"__test_emit", CommandKind::Sync, {}, false, &start_test_emit};

// Automation only: the next file dialog answers `path` (null: cancelled) without showing; later
// ones show the native chooser again. WebDriver cannot reach a native dialog.
void start_test_file_dialog(const CommandCall& call, const Reply& reply) {
  auto path = records::arg<std::optional<std::string>>(call.args, call.name, "path");
  if (!path) return reply(std::move(path).take_error());
  // The runner clears itself at its first call, so only the next dialog gets path, and the one
  // after shows the native chooser.
  platform::set_file_dialog_runner([answer = *path](const platform::FileDialogRequest&) {
    platform::set_file_dialog_runner(nullptr);
    return platform::FileDialogAnswer(answer);
  });
  reply(std::string("null"));
}
constexpr CommandEntry kTestFileDialog{"__test_file_dialog", CommandKind::Sync, {}, false, &start_test_file_dialog};

// Off by default; lookup reads it on every call, so enabling it affects only later lookups.
std::atomic<bool> g_test_commands{false};

// Declared commands are searched first, so a test name never shadows one, and test names resolve
// only while enabled.
const CommandEntry* lookup(std::string_view name) {
  if (const CommandEntry* entry = find_command(name)) return entry;
  if (g_test_commands.load() && name == kTestEmit.name) return &kTestEmit;
  if (g_test_commands.load() && name == kTestFileDialog.name) return &kTestFileDialog;
  return nullptr;
}

// Exceptions from the argument reading or the body become a failed answer; if the body had already
// replied, Reply sends only its first answer, so this one is dropped.
void run_guarded(const CommandEntry& entry, const CommandCall& call, const Reply& reply) {
  try {
    entry.start(call, reply);
  } catch (const std::exception& e) {
    reply(fail(e.what()));
  } catch (...) {
    reply(fail("Erreur interne inattendue."));
  }
}

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
  // Linear search over the table; the first exact match wins.
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::string not_found_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

bool invoke_handler(CommandCall call, Responder respond) {
  const CommandEntry* entry = lookup(call.name);
  // No Reply is built for an unknown name, so the responder is left with the caller, which must
  // answer.
  if (!entry) return false;
  // A task refused at exit is destroyed with its Reply, which then answers.
  auto job = [entry, call = std::move(call), reply = Reply(std::move(respond))] { run_guarded(*entry, call, reply); };
  // Dialog commands share the serial queue with Sync ones, so they keep the order of the calls
  // with them.
  switch (entry->kind) {
    case CommandKind::Async:
      (void)command_pool().post(std::move(job));
      break;
    case CommandKind::Sync:
    case CommandKind::Dialog:  // only its dialog goes to the main thread
      (void)serial_queue().post(std::move(job));
      break;
  }
  return true;
}

void dispatch(CommandCall call, Responder respond) {
  // The name and a copy of respond are kept before both are moved; on an unknown name the copy
  // answers, for example "command foo not found".
  std::string name = call.name;
  Responder copy = respond;
  if (!invoke_handler(std::move(call), std::move(respond))) copy(fail(not_found_text(name)));
}

void enable_test_commands(bool enabled) { g_test_commands.store(enabled); }

std::string answer_json(const Answer& answer) {
  if (answer.ok()) {
    const std::string& value = answer.value();
    // An empty value stands for no result and is written {"ok":null}; an error becomes a JSON
    // string, as in {"err":"..."}.
    return "{\"ok\":" + (value.empty() ? std::string("null") : value) + "}";
  }
  return "{\"err\":" + records::json_string(answer.error()) + "}";
}

std::string answer_json(Answer&& answer) {
  // Failures and empty values take the copying path, which writes them the same way.
  if (!answer.ok() || answer.value().empty()) return answer_json(answer);
  std::string text = std::move(answer).value();
  constexpr std::string_view kOpen = "{\"ok\":";
  // Wrapping in place needs room for the six bytes of {"ok": plus the closing brace: a value "42"
  // of size 2 needs capacity 9, or else it is copied once through the const overload.
  if (text.capacity() < text.size() + kOpen.size() + 1) {
    const Answer whole(std::move(text));  // no room to wrap in place: copied once, as before
    return answer_json(whole);
  }
  // Done in place, "42" becomes {"ok":42} in the answer's own buffer.
  text.insert(0, kOpen);
  text.push_back('}');
  return text;
}

}  // namespace pellux::app
