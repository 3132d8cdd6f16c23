/*
 * Starts the launcher process and wires the window shell to the core. run builds the application
 * context first, because the shell options take its assets and the main window and icon come from
 * it. It then initialises the shell and hands its window system and file dialog to the platform
 * layer before the window opens and setup runs. After that it blocks in the main loop. Page
 * messages are parsed here into a CommandCall and passed to dispatch, whose answer goes back
 * through the reply. The close guard reads the running-games counter it shares with the game
 * session code.
 */
#include "launcher/run.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "app/app_context.hpp"
#include "app/dispatcher.hpp"
#include "app/exit_request.hpp"
#include "app/setup.hpp"
#include "app/social_pictures.hpp"
#include "app/task_pool.hpp"
#include "minecraft/session.hpp"
#include "platform/file_dialog.hpp"
#include "platform/thread.hpp"
#include "platform/windows.hpp"
#include "records/codec.hpp"
#include "shell/file_dialog.hpp"
#include "shell/window_shell.hpp"

namespace pellux::launcher {

using namespace pellux::app;

namespace {

// Stack size given to run_joined_thread for the context thread.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;  // 0x800000

// Never returns, because fatal_exit ends the process, so callers in run need no value after a
// failed step.
[[noreturn]] void start_failure(const std::string& text) {
  fatal_exit("Erreur au démarrage de Pellux Launcher: " + text);
}

// Builds the context on its own thread with a large stack, as the main thread waits.
AppContext build_context_on_large_stack() {
  // Default-built here and assigned on the worker thread; the reference capture holds because the
  // thread is joined before run_joined_thread returns.
  AppContext context;
  // Set only after the assignment succeeds, so a throw leaves it false and `error` holds the
  // reason.
  bool done = false;
  std::string error;
  // Both catch blocks keep an exception from leaving the thread body; the failure is reported
  // after the join instead.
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
  // Two separate failures: the thread could not be started at all, or the build inside it threw.
  if (!started) {
    fatal_exit("Impossible de créer le fil de 8 Mio du contexte de l'application: " + started.error());
  }
  if (!done) fatal_exit("La création du contexte de l'application a échoué: " + error);
  return context;
}

// Wraps the text in a failed Answer and sends it in the same JSON form as dispatch's answers, so
// the page reads both alike.
void reply_error(const shell::PageReply& reply, std::string text) {
  reply.send(answer_json(fail(std::move(text))));
}

}  // namespace

// Checks from cheapest to most specific: only the window labelled main, only while g_running_games
// is non-zero, and only a close request. The close is then cancelled and the window hidden; a
// failure to hide is ignored.
void main_window_close_guard(shell::WindowEvent& event) {
  if (event.label != "main") return;
  if (minecraft::g_running_games.load() == 0) return;
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  event.prevent_close = true;
  (void)shell::hide_window(event.label);
}

void handle_page_message(shell::PageMessage message, shell::PageReply reply) {
  // Each early return below sends exactly one error reply; on success, the only reply comes from
  // dispatch's callback.
  auto tree = records::parse_tree(message.body);
  if (!tree) return reply_error(reply, "Message invalide: " + tree.error());
  const nlohmann::json& root = *tree;
  // find is only used on an object; a non-object root gets end() and so fails the same check as a
  // missing cmd.
  auto cmd = root.is_object() ? root.find("cmd") : root.end();
  if (!root.is_object() || cmd == root.end() || !cmd->is_string()) {
    return reply_error(reply, "Message invalide: `cmd` manquant");
  }
  CommandCall call;
  call.name = cmd->get<std::string>();
  auto args = root.find("args");
  // An absent or null args leaves call.args at its default; anything else that is not an object,
  // such as [1], is refused with the command's name in the text.
  if (args != root.end() && !args->is_null()) {
    if (!args->is_object()) {
      return reply_error(reply, "invalid args for command `" + call.name + "`: expected a JSON object");
    }
    call.args = *args;
  }
  call.window_label = std::move(message.window_label);
  call.webview = message.webview;
  // The lambda captures the reply by value, so it stays valid until dispatch calls back, even
  // after this function returns.
  dispatch(std::move(call), [reply](Answer answer) { reply.send(answer_json(std::move(answer))); });
}

shell::ShellOptions shell_options(bool automation,
                                  std::function<std::optional<shell::SchemeResponse>(std::string_view)> assets) {
  shell::ShellOptions options;
  // The automation fields only matter when automation is true; WebDriver targets the window
  // labelled main.
  options.application_id = AppIdentity{}.identifier;
  options.automation = automation;
  options.automation_window = "main";
  options.automation_name = "pellux";
  options.automation_version = std::string(kLauncherVersion);
  options.assets = std::move(assets);
  // Friends' pictures are served through the core's deferred asset handler, separately from the
  // static assets.
  options.deferred_assets = app::serve_social_picture;
  options.channel_label = channel_window_label;
  options.on_message = handle_page_message;
  options.on_window_event = main_window_close_guard;
  return options;
}

int run(int argc, char** argv) {
  bool automation = false;
  // Any argument equal to --automation turns it on; all arguments still go to shell_init
  // unchanged.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  }
  AppContext context = build_context_on_large_stack();

  // Needs the context built above, because the asset callback is copied from it.
  Status init = shell::shell_init(argc, argv, shell_options(automation, context.assets));
  if (!init) start_failure(init.error());
  platform::set_window_system(shell::window_system());  // the core modules' windows are the shell's
  platform::set_desktop_file_dialog(shell::gtk_file_dialog);
  // The test commands exist only when automation is on.
  enable_test_commands(automation);
  shell::set_default_icon_rgba(context.icon_rgba, kIconSize);

  Status opened = shell::open_window(context.main_window);
  if (!opened) start_failure(opened.error());

  Status setup = app_setup(discord_presence_worker);
  if (!setup) start_failure(setup.error());

  // An exit request (the update hand-off) ends the loop like the last window's close.
  set_exit_handler([](int) { platform::run_on_main([] { shell::quit_main_loop(); }); });
  // Blocks until the last window closes or the exit handler quits the loop; the status is then the
  // requested one, or 0 when none was set.
  shell::run_main_loop();
  // The last window is gone: stop the work, give it a moment, join it, then leave.
  return leave_process(shutdown_runtime(kExitGrace), requested_exit_status().value_or(0));
}

}  // namespace pellux::launcher
