#include "app/run.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "app/app_context.hpp"
#include "app/dispatcher.hpp"
#include "app/exit_request.hpp"
#include "app/task_pool.hpp"
#include "minecraft/launch.hpp"
#include "minecraft/session.hpp"
#include "platform/thread.hpp"
#include "platform/windows.hpp"
#include "records/codec.hpp"
#include "storage/data_folder.hpp"
#include "updater/update_folder.hpp"

namespace pellux::app {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;  // 0x800000
// At exit, how long running bodies get to reach a safe point before the process leaves without them.
constexpr auto kExitGrace = std::chrono::seconds(2);

[[noreturn]] void fatal_exit(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit: the webviews' processes and running workers must not run teardown code now.
  std::_Exit(101);
}

[[noreturn]] void start_failure(const std::string& text) {
  fatal_exit("Erreur au démarrage de Pellux Launcher: " + text);
}

// Builds the context on its own thread with a large stack, as the main thread waits.
AppContext build_context_on_large_stack() {
  AppContext context;
  bool done = false;
  std::string error;
  Status started = platform::run_joined_thread(kContextStackBytes, "pellux-context", [&] {
    try {
      context = build_app_context();
      done = true;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "erreur inconnue";
    }
  });
  if (!started) {
    fatal_exit("Impossible de créer le fil de 8 Mio du contexte de l'application: " + started.error());
  }
  if (!done) fatal_exit("La création du contexte de l'application a échoué: " + error);
  return context;
}

void reply_error(const shell::PageReply& reply, std::string text) {
  reply.send(answer_json(fail(std::move(text))));
}

}  // namespace

void install_runtime_seams() {
  // Waits for the main thread end at the exit: its loop may be gone.
  platform::set_main_wait_stop(stop_token());
  // A game outlives the launcher: its threads have no stop, and the exit waits for them only
  // until the grace ends, then leaves without static destructors.
  minecraft::set_session_thread_starter([](std::string name, std::function<void()> body) {
    own_thread(std::move(name), std::move(body), nullptr);
  });
}

Status app_setup(const PresenceWorker& worker) {
  install_runtime_seams();
  Status layout = storage::ensure_data_layout();
  if (!layout) return layout;
  // What killed store writes left, and update folders an earlier run left behind (a hand-off's
  // folder stays until then): both only once stale, so no write of this run is touched.
  storage::sweep_store_temporaries();
  updater::remove_stale_update_folders();
  // Natives of games that ended, off the path to the first paint.
  command_pool().post([started = std::filesystem::file_time_type::clock::now()] {
    minecraft::remove_leftover_natives_folders(started);
  });
  // Only the call that stores the channel starts its worker; the exit closes the channel and joins it.
  auto channel = std::make_shared<minecraft::PresenceChannel>();
  if (minecraft::set_presence_sender_once(channel) == channel) {
    try {
      own_thread("pellux-presence", [worker, channel] { worker(channel); }, [channel] { channel->close(); });
    } catch (const std::exception& e) {
      fatal_exit(std::string("Impossible de démarrer le fil de présence Discord: ") + e.what());
    }
  }
  minecraft::presence_post(std::nullopt);  // the idle presence
  return {};
}

void main_window_close_guard(shell::WindowEvent& event) {
  if (event.label != "main") return;
  if (minecraft::g_running_games.load() == 0) return;
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  event.prevent_close = true;
  (void)shell::hide_window(event.label);
}

void handle_page_message(shell::PageMessage message, shell::PageReply reply) {
  auto tree = records::parse_tree(message.body);
  if (!tree) return reply_error(reply, "Message invalide: " + tree.error());
  const nlohmann::json& root = *tree;
  auto cmd = root.is_object() ? root.find("cmd") : root.end();
  if (!root.is_object() || cmd == root.end() || !cmd->is_string()) {
    return reply_error(reply, "Message invalide: `cmd` manquant");
  }
  CommandCall call;
  call.name = cmd->get<std::string>();
  auto args = root.find("args");
  if (args != root.end() && !args->is_null()) {
    if (!args->is_object()) {
      return reply_error(reply, "invalid args for command `" + call.name + "`: expected a JSON object");
    }
    call.args = *args;
  }
  call.window_label = std::move(message.window_label);
  call.webview = message.webview;
  dispatch(std::move(call), [reply](const Answer& answer) { reply.send(answer_json(answer)); });
}

bool channel_window_label(std::string_view label) {
  return label == "main" || label.starts_with("session-logs-");
}

shell::ShellOptions shell_options(bool automation,
                                  std::function<std::optional<shell::SchemeResponse>(std::string_view)> assets) {
  shell::ShellOptions options;
  options.application_id = AppIdentity{}.identifier;
  options.automation = automation;
  options.automation_window = "main";
  options.automation_name = "pellux";
  options.automation_version = std::string(kLauncherVersion);
  options.assets = std::move(assets);
  options.channel_label = channel_window_label;
  options.on_message = handle_page_message;
  options.on_window_event = main_window_close_guard;
  return options;
}

int run(int argc, char** argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  }
  AppContext context = build_context_on_large_stack();

  Status init = shell::shell_init(argc, argv, shell_options(automation, context.assets));
  if (!init) start_failure(init.error());
  platform::set_window_system(shell::window_system());  // the core modules' windows are the shell's
  enable_test_commands(automation);
  shell::set_default_icon_rgba(context.icon_rgba, kIconSize);

  Status opened = shell::open_window(context.main_window);
  if (!opened) start_failure(opened.error());

  Status setup = app_setup(discord_presence_worker);
  if (!setup) start_failure(setup.error());

  // An exit request (the update hand-off) ends the loop like the last window's close.
  set_exit_handler([](int) { platform::run_on_main([] { shell::quit_main_loop(); }); });
  shell::run_main_loop();
  // The last window is gone: stop the work, give it a moment, join it, then leave.
  return leave_process(shutdown_runtime(kExitGrace), requested_exit_status().value_or(0));
}

}  // namespace pellux::app
