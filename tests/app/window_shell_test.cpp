// The real window shell under a display (Xvfb in scripts/test): a WebKitGTK window on the
// application scheme, the command channel, events, the close guard and the channel's limits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_context.hpp"
#include "app/emit.hpp"
#include "app/social_pictures.hpp"
#include "launcher/run.hpp"
#include "minecraft/launch_log.hpp"
#include "minecraft/presence_channel.hpp"
#include "minecraft/session.hpp"
#include "platform/process.hpp"
#include "storage/instance_store.hpp"
#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "support/picture_heads.hpp"
#include "util/handles.hpp"
#include "app_test_env.hpp"
#include "platform/windows.hpp"
#include "platform/opener.hpp"
#include "shell/window_shell.hpp"
#include "support/run_command.hpp"
#include "support/shell_driver.hpp"

namespace pellux::app {
namespace {

using namespace pellux::app::testing;
using launcher::shell_options;

// Served at the application origin: each event the shell emits is pushed onto window.__events,
// post() sends a raw body to the pellux message handler, and call() wraps a command and its args
// as one JSON text. The _blank link gives a new-window navigation to an outside address.
constexpr const char* kTestPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Pellux test</title></head><body>
<a id="blank" href="https://example.invalid/blank" target="_blank">blank</a>
<script>
window.__events = [];
window.__pelluxEmit = (event, payload) => window.__events.push([event, payload]);
window.post = (body) => window.webkit.messageHandlers.pellux.postMessage(body);
window.call = (cmd, args) => window.post(JSON.stringify({cmd, args}));
</script></body></html>)HTML";

// The asset source given to the shell: "/" and any path starting with "/index.html" get the test
// page, every other path nullopt.
std::optional<shell::SchemeResponse> test_assets(std::string_view path) {
  if (path == "/" || path.starts_with("/index.html")) return shell::SchemeResponse{kTestPage, "text/html"};
  return std::nullopt;
}

using ::pellux::testing::js;
using ::pellux::testing::pump_for;
using ::pellux::testing::pump_until;
using ::pellux::testing::wait_loaded;

class WindowShell : public testing::TempHome {
 protected:
  // Skips every test when the shell cannot start without a display. The window system is set so
  // emitted events reach the pages, and main is opened with the channel and loaded before any test
  // runs script in it.
  void SetUp() override {
    TempHome::SetUp();
    Status init = ::pellux::testing::start_shell(shell_options(false, test_assets));
    if (!init) GTEST_SKIP() << "no display: " << init.error();
    platform::set_window_system(shell::window_system());  // as the launcher does: events reach the pages
    ASSERT_TRUE(open("main").ok());
    ASSERT_TRUE(wait_loaded("main"));
  }
  // Resets the globals the tests change, destroys every label a test may open, and gives the loop
  // 20 ms to handle the destructions before TempHome's teardown.
  void TearDown() override {
    minecraft::g_running_games.store(0);
    platform::set_uri_launcher(nullptr);
    platform::set_window_system(nullptr);
    for (const char* label : {"main", "microsoft-auth", "session-logs-7"}) shell::destroy_window(label);
    pump_for(20);
    TempHome::TearDown();
  }
  // channel asks for the command channel, but the label also decides: microsoft-auth opened with
  // it still gets no handler.
  static Status open(const std::string& label, bool channel = true) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.title = "Pellux Launcher";
    spec.url = platform::app_url("/");
    spec.channel = channel;
    return shell::open_window(spec);
  }
};

TEST_F(WindowShell, PageCallsCommandsAndGetsOneJsonText) {
  // Each answer is one JSON text, {"ok":...} or {"err":...}; omitted args act as an empty object,
  // command names are matched by case, and a missing key is reported with the command's name.
  EXPECT_EQ(js("main", "return await call('get_version', {})"), "{\"ok\":\"" PELLUX_VERSION "\"}");
  EXPECT_EQ(js("main", "return await call('get_version')"), "{\"ok\":\"" PELLUX_VERSION "\"}");
  EXPECT_EQ(js("main", "return await call('Get_version', {})"), R"({"err":"command Get_version not found"})");
  EXPECT_EQ(js("main", "return await call('delete_instance', {})"),
            R"({"err":"invalid args `id` for command `delete_instance`: command delete_instance missing required key id"})");
  // Asynchronous commands answer from the worker pool through the same reply.
  EXPECT_EQ(js("main", "return await call('refresh_account', {id: 'a'})"), R"({"err":"Compte introuvable."})");
  // A body that is not JSON, or args given as an array, is answered with an error rather than
  // dropped.
  EXPECT_TRUE(js("main", "return await post('pas du json')").starts_with(R"({"err":"Message invalide)"));
  EXPECT_TRUE(js("main", "return await call('get_version', [1])").starts_with(R"({"err":"invalid args)"));
}

// The page cuts texts by UTF-16 units, so half an emoji may travel alone as `\ud83d`: the command
// still runs, each half read as U+FFFD, and the escape after it stays whole.
TEST_F(WindowShell, ACommandCarryingATextCutInsideACharacterRuns) {
  EXPECT_EQ(js("main", R"(return JSON.stringify('Survie \ud83d'))"), R"("Survie \ud83d")");
  const std::string made = js("main", R"(
    const input = {name: 'Survie \ud83d" \ude00', minecraftVersion: '1.20.1', loader: 'vanilla', loaderVersion: null};
    const r = JSON.parse(await call('create_instance', {input}));
    return r.ok ? r.ok.name : r.err)");
  // Each lone half becomes EF BF BD (U+FFFD) and the escaped quote between them stays a quote.
  EXPECT_EQ(made, "Survie \xEF\xBF\xBD\" \xEF\xBF\xBD");
}

TEST_F(WindowShell, LargeAnswersTravelWhole) {
  // A screenshot's data URL carries the whole file: 3 MiB of image give a 4 MiB answer.
  records::MinecraftInstance instance;
  instance.id = "inst";
  ASSERT_TRUE(storage::save_instance(instance).ok());
  const std::filesystem::path shots = *storage::instance_game_dir("inst") / "screenshots";
  std::filesystem::create_directories(shots);
  // 3 << 20 = 3,145,728 bytes of 0xff; every 3 bytes give the four Base64 characters "////", so
  // 4,194,304 slashes with no padding.
  std::ofstream(shots / "big.png", std::ios::binary) << std::string(3 << 20, '\xff');
  // split('/').length - 1 counts slashes: one from "image/png" plus 4 << 20 from the payload.
  std::string length = js("main",
                          "const r = JSON.parse(await call('list_instance_screenshots', {id: 'inst'}));"
                          "return String(r.ok[0].dataUrl.split('/').length - 1)");
  // "data:image/png;base64," then 4 MiB of Base64 of 0xff bytes: "////".
  EXPECT_EQ(length, std::to_string(1 + (4 << 20)));
}

TEST_F(WindowShell, EventsFromAnyThreadReachThePage) {
  std::thread worker([] {
    // Both emits come from a worker thread that is joined first; the page receives them later,
    // only as the main loop is pumped.
    EXPECT_TRUE(emit(records::kInstallProgressEvent, {"assets", 1, 2, "Téléchargement"}).ok());
    EXPECT_TRUE(emit(records::kGameLogEvent, "ligne \"deux\"").ok());
  });
  worker.join();
  std::string events;
  // Polls until the first event shows, then pumps 50 ms more so the second arrives before the
  // order and payloads are compared.
  pump_until([&] {
    events = js("main", "return JSON.stringify(window.__events)");
    return events != "[]";
  });
  pump_for(50);
  events = js("main", "return JSON.stringify(window.__events)");
  EXPECT_EQ(events,
            R"([["minecraft:progress",{"stage":"assets","current":1,"total":2,"message":"Téléchargement"}],)"
            R"(["minecraft:log","ligne \"deux\""]])");
}

// A game's output line holding bytes that are not UTF-8 still reaches the page, each invalid part
// as U+FFFD: a script that is not UTF-8 would never run.
TEST_F(WindowShell, EventsHoldingInvalidUtf8ReachThePageReadable) {
  // Each of the two invalid bytes becomes its own U+FFFD in the text the page receives.
  EXPECT_TRUE(emit(records::kGameLogEvent, "[Client] \xff\xfe bad.zip").ok());
  std::string events;
  pump_until([&] {
    events = js("main", "return JSON.stringify(window.__events)");
    return events != "[]";
  });
  EXPECT_EQ(events, "[[\"minecraft:log\",\"[Client] \xEF\xBF\xBD\xEF\xBF\xBD bad.zip\"]]");
}

TEST_F(WindowShell, CloseGuardHidesTheMainWindowWhileAGameRuns) {
  // With a game counted as running, a close request hides main instead of destroying it.
  minecraft::g_running_games.store(1);
  ASSERT_TRUE(shell::request_close_window("main"));
  pump_for(100);
  EXPECT_TRUE(shell::has_window("main"));
  EXPECT_FALSE(shell::is_window_visible("main"));
  // The page still answers while hidden.
  EXPECT_EQ(js("main", "return await call('get_version', {})"), "{\"ok\":\"" PELLUX_VERSION "\"}");

  // Once the count is back to 0, the same request destroys main within 5 seconds.
  minecraft::g_running_games.store(0);
  ASSERT_TRUE(shell::show_and_focus_window("main"));
  ASSERT_TRUE(shell::request_close_window("main"));
  EXPECT_TRUE(pump_until([] { return !shell::has_window("main"); }, 5000));
}

TEST_F(WindowShell, OtherWindowsAreNotGuarded) {
  // A log window and the sign-in window close at once even while a game runs; on_destroyed tells
  // when the sign-in window is gone, and main stays visible.
  ASSERT_TRUE(open("session-logs-7").ok());
  ASSERT_TRUE(wait_loaded("session-logs-7"));
  bool sign_in_gone = false;
  platform::WindowSpec sign_in;
  sign_in.label = "microsoft-auth";
  sign_in.url = "about:blank";
  sign_in.on_destroyed = [&] { sign_in_gone = true; };
  ASSERT_TRUE(shell::open_window(sign_in).ok());
  minecraft::g_running_games.store(1);
  ASSERT_TRUE(shell::request_close_window("session-logs-7"));
  ASSERT_TRUE(shell::request_close_window("microsoft-auth"));
  EXPECT_TRUE(pump_until([] { return !shell::has_window("session-logs-7"); }, 5000));
  EXPECT_TRUE(pump_until([&] { return sign_in_gone; }, 5000));
  EXPECT_FALSE(shell::has_window("microsoft-auth"));
  EXPECT_TRUE(shell::is_window_visible("main"));
}

TEST_F(WindowShell, OnlyTheApplicationsWindowsGetTheChannel) {
  ASSERT_TRUE(open("microsoft-auth").ok());
  ASSERT_TRUE(wait_loaded("microsoft-auth"));
  ASSERT_TRUE(open("session-logs-7").ok());
  ASSERT_TRUE(wait_loaded("session-logs-7"));
  // The handler's type is "object" where the channel was given and "undefined" where it was
  // refused.
  const std::string probe = "return typeof (window.webkit && window.webkit.messageHandlers && "
                            "window.webkit.messageHandlers.pellux)";
  EXPECT_EQ(js("microsoft-auth", probe), "undefined");
  EXPECT_EQ(js("session-logs-7", probe), "object");
  EXPECT_EQ(js("main", probe), "object");
  EXPECT_EQ(js("session-logs-7", "return await call('get_version', {})"), "{\"ok\":\"" PELLUX_VERSION "\"}");
}

// A friend's picture is fetched by the page from the address the core gave, answered off the main
// thread and kept by no cache of the engine; a window without the channel gets no picture there.
TEST_F(WindowShell, AFriendsPictureReachesTheChannelsWindowsAtItsAddress) {
  ::pellux::testing::FixtureServer social;
  ::pellux::testing::ScopedServiceUrl base(net::Service::Social, social.base_url());
  const std::string picture = ::pellux::testing::png_head(640, 480);
  social.route("GET", "/uploads/social/p.png", ::pellux::testing::Reply::bytes(picture, "image/png"));
  auto address = social_picture_address(social.url("/uploads/social/p.png"));
  ASSERT_TRUE(address.ok()) << address.error();
  // Status, content type, cache-control and byte length, joined by single spaces.
  const std::string probe = "const r = await fetch('" + *address +
                            "'); return [r.status, r.headers.get('content-type'), r.headers.get('cache-control'), "
                            "(await r.arrayBuffer()).byteLength].join(' ')";
  EXPECT_EQ(js("main", probe), "200 image/png no-store " + std::to_string(picture.size()));
  ASSERT_TRUE(open("microsoft-auth").ok());
  ASSERT_TRUE(wait_loaded("microsoft-auth"));
  // The window without the channel gets a 404 with an empty cache-control (hence two spaces) and a
  // 9-byte body, and the server was read once for both fetches.
  EXPECT_EQ(js("microsoft-auth", probe), "404 text/plain  9");
  EXPECT_EQ(social.count("/uploads/social/p.png"), 1u);
}

TEST_F(WindowShell, MainWindowStaysOnTheApplicationsPages) {
  std::mutex m;
  std::vector<std::string> opened;
  // Outside addresses are recorded here instead of opened, with success reported to the shell.
  platform::set_uri_launcher([&](const std::string& uri) {
    std::lock_guard lock(m);
    opened.push_back(uri);
    return Status{};
  });
  auto opened_count = [&] {
    std::lock_guard lock(m);
    return opened.size();
  };
  // Plain navigation and the _blank link each go to the URI launcher; file: and javascript:
  // addresses go to neither the launcher nor the view.
  js("main", "location.href = 'https://example.invalid/page'; return 1");
  ASSERT_TRUE(pump_until([&] { return opened_count() >= 1; }, 5000));
  js("main", "document.getElementById('blank').click(); return 1");
  ASSERT_TRUE(pump_until([&] { return opened_count() >= 2; }, 5000));
  js("main", "location.href = 'file:///etc/passwd'; return 1");
  js("main", "window.open('javascript:alert(1)'); return 1");
  // 200 ms gives any followed navigation time to show before the view's address is checked.
  pump_for(200);
  auto* view = static_cast<WebKitWebView*>(shell::window_webview("main"));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(std::string(webkit_web_view_get_uri(view)).starts_with("pellux://localhost/"));
  std::lock_guard lock(m);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.invalid/page", "https://example.invalid/blank"}));
}

TEST_F(WindowShell, PagesCannotCloseOrResizeTheirWindow) {
  // The page's resize, move and close are ignored: the size is unchanged and main stays present
  // and visible.
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(shell::window_webview("main"))));
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  js("main", "window.resizeTo(400, 300); window.moveTo(0, 0); window.close(); return 1");
  pump_for(200);
  ASSERT_TRUE(shell::has_window("main"));
  EXPECT_TRUE(shell::is_window_visible("main"));
  int after_width = 0, after_height = 0;
  gtk_window_get_size(window, &after_width, &after_height);
  EXPECT_EQ(after_width, width);
  EXPECT_EQ(after_height, height);
}

TEST_F(WindowShell, MainWindowFollowsTheApplicationContext) {
  // The test's own main is replaced by the one build_app_context describes, so the checks below
  // hold for the launcher's real window.
  shell::destroy_window("main");
  pump_for(20);
  AppContext context = build_app_context();
  shell::set_default_icon_rgba(context.icon_rgba, kIconSize);
  ASSERT_TRUE(shell::open_window(context.main_window).ok());
  ASSERT_TRUE(wait_loaded("main"));
  auto* view = static_cast<WebKitWebView*>(shell::window_webview("main"));
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  EXPECT_STREQ(gtk_window_get_title(window), "Pellux Launcher");
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 780);
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_TRUE(gtk_window_get_decorated(window));
  GList* icons = gtk_window_get_default_icon_list();
  ASSERT_NE(icons, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(icons->data)), kIconSize);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(GDK_PIXBUF(icons->data)));
  g_list_free(icons);
  GdkRGBA background{};
  webkit_web_view_get_background_color(view, &background);
  // Components are between 0 and 1; times 255 plus 0.5, then truncated, rounds to nearest: 9/255
  // gives 9.5, which becomes 9.
  EXPECT_EQ(static_cast<int>(background.red * 255 + 0.5), 9);
  EXPECT_EQ(static_cast<int>(background.green * 255 + 0.5), 11);
  EXPECT_EQ(static_cast<int>(background.blue * 255 + 0.5), 16);
  EXPECT_EQ(background.alpha, 1.0);
  // The window under the page has the same colour, so nothing light shows before the first paint.
  GdkRGBA* frame = nullptr;
  // gtk_style_context_get hands back a copy, freed below with gdk_rgba_free.
  gtk_style_context_get(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STATE_FLAG_NORMAL,
                        "background-color", &frame, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(static_cast<int>(frame->red * 255 + 0.5), 9);
  EXPECT_EQ(static_cast<int>(frame->green * 255 + 0.5), 11);
  EXPECT_EQ(static_cast<int>(frame->blue * 255 + 0.5), 16);
  gdk_rgba_free(frame);
  // Page storage (preferences, the local skin library) outlives the process.
  EXPECT_FALSE(webkit_web_context_is_ephemeral(webkit_web_view_get_context(view)));
  // The window never shrinks below its minimum size.
  gtk_window_resize(window, 400, 300);
  // After asking for 400x300, below the minimum, the size stays at least 980x640.
  pump_for(200);
  gtk_window_get_size(window, &width, &height);
  EXPECT_GE(width, 980);
  EXPECT_GE(height, 640);
}

TEST_F(WindowShell, FatalStartEndsWithStatus101AndTheMessage) {
  // A file stands where XDG_DATA_HOME should be a folder, so the data folder cannot be made. The
  // real binary runs under a 30-second timeout; "2>&1 >/dev/null" sends stderr to the captured
  // output and drops stdout.
  std::filesystem::path blocker = root_ / "blocker";
  std::ofstream(blocker) << "x";
  std::string binary = std::string(PELLUX_BUILD_DIR) + "/src/pellux-launcher";
  ASSERT_TRUE(std::filesystem::exists(binary));
  auto run = ::pellux::testing::run_command("XDG_DATA_HOME='" + blocker.string() + "' timeout 30 '" + binary +
                                            "' 2>&1 >/dev/null");
  const std::string& output = run.output;
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(output.starts_with("Erreur au démarrage de Pellux Launcher: ")) << output;
  // Without "affichage" in the text, the start failed on the data folder and not on the display.
  EXPECT_EQ(output.find("affichage"), std::string::npos) << "the failure must be the data folder's: " << output;
}

// Two games' exit watchers reach the windows through the main thread: each closes its log window;
// only the last to end posts the idle presence and shows the hidden main window.
TEST_F(WindowShell, OnlyTheLastGameToEndShowsMainAndPostsIdle) {
  // Reset by no_windows when the test ends, on every path.
  platform::set_window_system(shell::window_system());
  util::ScopeExit no_windows([] { platform::set_window_system(nullptr); });
  records::MinecraftInstance instance;
  instance.id = "inst";
  ASSERT_TRUE(storage::save_instance(instance).ok());
  // The channel is drained so only posts made by this test are checked below.
  auto channel = minecraft::set_presence_sender_once(std::make_shared<minecraft::PresenceChannel>());
  while (channel->receive_for(std::chrono::milliseconds(0))) {
  }
  // Hidden, as the close guard leaves main while a game runs.
  ASSERT_TRUE(shell::hide_window("main"));
  const std::uint64_t before = minecraft::g_running_games.load();
  // Each fake game is a shell that loops until its marker file exists, so the test decides when
  // each one ends; its log window is labelled by its pid and the running count is raised before
  // its exit watcher starts.
  auto start = [&](const std::filesystem::path& marker) {
    platform::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "while [ ! -e '" + marker.string() + "' ]; do sleep 0.01; done"};
    auto child = platform::spawn_process(options);
    EXPECT_TRUE(child.ok());
    minecraft::GameSession session;
    session.pid = static_cast<std::uint32_t>(child->pid);
    session.instance_id = "inst";
    session.log = *minecraft::open_launch_log(*storage::instance_game_dir("inst"));
    session.window_label = "session-logs-" + std::to_string(session.pid);
    EXPECT_TRUE(open(*session.window_label).ok());
    minecraft::g_running_games.fetch_add(1);
    session.started = std::chrono::steady_clock::now();
    minecraft::start_game_exit_watcher(session);
    return session;
  };
  minecraft::GameSession a = start(root_ / "a");
  minecraft::GameSession b = start(root_ / "b");

  ::pellux::testing::write_file(root_ / "a", "");
  // After the first game ends, only its log window closes: main stays hidden and no presence is
  // posted.
  ASSERT_TRUE(pump_until([&] { return !shell::has_window(*a.window_label); }));
  pump_for(200);
  EXPECT_TRUE(shell::has_window(*b.window_label));
  EXPECT_FALSE(shell::is_window_visible("main"));
  EXPECT_EQ(channel->receive_for(std::chrono::milliseconds(0)), std::nullopt);

  ::pellux::testing::write_file(root_ / "b", "");
  // After the last game ends, main is shown, its log window is gone and the count is back to what
  // it was.
  ASSERT_TRUE(pump_until([&] { return shell::is_window_visible("main"); }));
  EXPECT_FALSE(shell::has_window(*b.window_label));
  // A received message holding the empty PresenceMessage, the idle presence, as opposed to
  // receive_for's nullopt when nothing arrived.
  EXPECT_EQ(channel->receive_for(std::chrono::milliseconds(0)),
            std::optional<minecraft::PresenceMessage>(std::in_place, std::nullopt));
  EXPECT_EQ(minecraft::g_running_games.load(), before);
}

}  // namespace
}  // namespace pellux::app
