// pellux-invoke <command> '<json args>': runs one command through the launcher's dispatcher
// without a window and prints `OK <result JSON>` or `ERR <error as a JSON string>`.
// Asynchronous commands are waited for; events they send are printed to standard error. When the
// command asks the application to end, the answer is printed and the tool exits with that status.
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "app/dispatcher.hpp"
#include "app/emit.hpp"
#include "app/exit_request.hpp"
#include "records/codec.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: pellux-invoke <command> ['<json args>']\n");
    return 2;
  }
  // No window system and no file chooser are installed: the commands that need the window fail
  // with their text, and work meant for the main thread runs where it is asked for.
  std::string args_text = argc == 3 ? argv[2] : "{}";
  auto args = pellux::records::parse_tree(args_text);
  if (!args || !args->is_object()) {
    std::string text = args ? "the arguments must be a JSON object" : args.error();
    std::printf("ERR %s\n", pellux::records::json_string(text).c_str());
    return 1;
  }
  pellux::app::set_emit_observer([](std::string_view event, const std::string& payload) {
    std::fprintf(stderr, "EVENT %.*s %s\n", static_cast<int>(event.size()), event.data(), payload.c_str());
  });

  pellux::app::CommandCall call;
  call.name = argv[1];
  call.args = std::move(*args);
  auto promise = std::make_shared<std::promise<pellux::app::Answer>>();
  auto answer = promise->get_future();
  pellux::app::dispatch(std::move(call), [promise](const pellux::app::Answer& a) { promise->set_value(a); });
  pellux::app::Answer result = answer.get();  // asynchronous answers come from the worker pool
  auto exit_status = pellux::app::requested_exit_status();
  if (result.ok()) {
    std::printf("OK %s\n", result.value().empty() ? "null" : result.value().c_str());
    return exit_status.value_or(0);
  }
  std::printf("ERR %s\n", pellux::records::json_string(result.error()).c_str());
  return exit_status.value_or(1);
}
