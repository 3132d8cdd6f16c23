// The dispatcher: routing by exact name as the declaration gives it, synchronous commands in call
// order off the main thread, asynchronous ones on the elastic pool, argument errors, and the
// generated description.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_context.hpp"
#include "app/dispatcher.hpp"
#include "app/emit.hpp"
#include "app_test_env.hpp"
#include "platform/windows.hpp"
#include "platform/file_dialog.hpp"
#include "shell/window_shell.hpp"
#include "util/handles.hpp"
#include "records/codec.hpp"
#include "records/instance.hpp"
#include "records/settings.hpp"

namespace pellux::app {
namespace {

using testing::TempHome;

// Holds what one dispatched call produced, plus the thread its answer callback ran on, so tests
// can check both the text and where it was answered.
struct Outcome {
  bool ok = false;
  std::string text;  // the result JSON, or the error text
  std::thread::id thread;
};

// If the text does not parse, a failure is recorded and an empty object is used, so the call still
// goes out and its answer is still checked.
nlohmann::json tree(const std::string& text) {
  auto parsed = records::parse_tree(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : nlohmann::json::object();
}

// Builds a call whose args are the parsed tree of the given JSON text.
CommandCall command(std::string name, const std::string& args = "{}") {
  CommandCall c;
  c.name = std::move(name);
  c.args = tree(args);
  return c;
}

// Dispatches one call and waits (bounded) for its answer; the test's thread is the main thread.
Outcome call(const std::string& name, const std::string& args = "{}") {
  testing::Answered a = testing::call_command(name, args);
  // Results and errors share the text field, and ok tells which one it holds.
  return {a.answer.ok(), a.answer.ok() ? a.answer.value() : a.answer.error(), a.thread};
}

// Dialogs answer "cancelled" at once: no test waits for a player.
class Dispatcher : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // Every dialog answers an empty optional, which the commands treat as cancelled.
    platform::set_file_dialog_runner([](const platform::FileDialogRequest&) {
      return platform::FileDialogAnswer(std::optional<std::string>());
    });
  }
  void TearDown() override {
    platform::set_file_dialog_runner(nullptr);
    TempHome::TearDown();
  }
};

TEST_F(Dispatcher, EveryCommandRoutesWithItsKind) {
  // Empty arguments: commands with arguments stop at the first one, the others run their body
  // (against an empty data folder).
  std::optional<std::thread::id> serial;
  // Each command in the table is called once with {}.
  for (const CommandEntry& entry : command_table()) {
    const std::string name(entry.name);
    Outcome o = call(name);
    // No table entry may answer "not found", so every declared name is routed.
    EXPECT_EQ(o.text.find("not found"), std::string::npos) << name << ": " << o.text;
    switch (entry.kind) {
      case CommandKind::Sync:
        // All on one worker, never on the main thread.
        if (!serial) serial = o.thread;
        EXPECT_EQ(o.thread, *serial) << name;
        EXPECT_NE(o.thread, std::this_thread::get_id()) << name;
        break;
      case CommandKind::Dialog:
        // Only the dialog runs on the main thread; the body answers from the serial worker.
        EXPECT_NE(o.thread, std::this_thread::get_id()) << name;
        break;
      case CommandKind::Async:
        // Asynchronous commands only have to stay off the main thread; they may answer from
        // different workers.
        EXPECT_NE(o.thread, std::this_thread::get_id()) << name;
        break;
    }
  }
}

// list_instances -> listInstances
std::string camel_case(std::string_view name) {
  // Each underscore followed by a character is dropped, and that character is uppercased by
  // shifting from 'a' to 'A', which only gives a letter for lowercase ASCII. A trailing underscore
  // is kept.
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '_' && i + 1 < name.size()) {
      out += static_cast<char>(name[++i] - 'a' + 'A');
    } else {
      out += name[i];
    }
  }
  return out;
}

TEST(CommandDescription, GeneratedDescriptionMatchesTheDispatcher) {
  // The description file sits under generated/ in the directory that PELLUX_BUILD_DIR names at
  // compile time.
  const std::string path = std::string(PELLUX_BUILD_DIR) + "/generated/commands.json";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  const nlohmann::json description = nlohmann::json::parse(in);
  EXPECT_EQ(description.at("version"), std::string(kLauncherVersion));
  const nlohmann::json& commands = description.at("commands");
  const auto table = command_table();
  ASSERT_EQ(commands.size(), table.size());
  // Indexed by static_cast<int>(entry.kind): 0 reads as sync, 1 as dialog and 2 as async.
  const char* kinds[] = {"sync", "dialog", "async"};
  // Entries are compared by position, so the description must list the commands in table order,
  // not just hold the same set.
  for (std::size_t i = 0; i < table.size(); ++i) {
    const CommandEntry& entry = table[i];
    const nlohmann::json& c = commands[i];
    const std::string name(entry.name);
    EXPECT_EQ(c.at("name"), name);
    EXPECT_EQ(c.at("kind"), kinds[static_cast<int>(entry.kind)]) << name;
    // A command with a bridge method names it in camelCase, and one without has null.
    EXPECT_EQ(c.at("method"), entry.bridge_method ? nlohmann::json(camel_case(name)) : nlohmann::json()) << name;
    ASSERT_EQ(c.at("args").size(), entry.args.size()) << name;
    for (std::size_t k = 0; k < entry.args.size(); ++k) {
      const ArgInfo& a = entry.args[k];
      // Each argument must match its key, type and optional flag, in declaration order.
      EXPECT_EQ(c["args"][k], (nlohmann::json{{"key", a.key}, {"type", a.type}, {"optional", a.optional}})) << name;
    }
  }
}

TEST_F(Dispatcher, LongestAndShortestNamesRoute) {
  EXPECT_NE(find_command("launch_server_profile_with_account"), nullptr);
  EXPECT_NE(find_command("social_me"), nullptr);
}

TEST_F(Dispatcher, NearMissNamesAreNotFoundAndNamedAsSent) {
  // Each name differs from a real one by case, surrounding space, or an extra or missing letter.
  // The empty name and __test_emit, with test commands disabled, must fail the same way.
  for (std::string name : {"Get_version", "get_version ", "get_versionx", " get_version", "get_versio",
                           "GET_VERSION", "", "__test_emit"}) {
    CommandCall c;
    c.name = name;
    bool answered = false;
    // invoke_handler returns false for an unknown name and never calls the callback. The
    // dispatched call answers an error that quotes the name exactly as sent.
    EXPECT_FALSE(invoke_handler(c, [&](const Answer&) { answered = true; })) << name;
    EXPECT_FALSE(answered) << name;
    Outcome o = call(name);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, "command " + name + " not found");
  }
}

TEST_F(Dispatcher, GetVersionAnswersTheLauncherVersion) {
  // The extra key is ignored, and the answer is the version as a JSON string.
  Outcome o = call("get_version", R"({"extra":1})");
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.text, "\"" PELLUX_VERSION "\"");
}

struct ArgCase {
  const char* command;
  const char* args;
  const char* expected;  // the whole error text
};

TEST_F(Dispatcher, ArgumentErrorsNameTheKeyAndTheCommand) {
  // Each case expects the whole message: the key and command, then the reader's own text naming
  // them again. In rename_minecraft_skin the wrong-typed name comes after skinId, so only skinId
  // is reported.
  const ArgCase cases[] = {
      {"delete_instance", "{}",
       "invalid args `id` for command `delete_instance`: command delete_instance missing required key id"},
      {"rename_minecraft_skin", R"({"name":5})",
       "invalid args `skinId` for command `rename_minecraft_skin`: command rename_minecraft_skin missing "
       "required key skinId"},
      {"refresh_account", "{}",
       "invalid args `id` for command `refresh_account`: command refresh_account missing required key id"},
      {"launch_server_profile_with_account", R"({"profileId":"p"})",
       "invalid args `accountId` for command `launch_server_profile_with_account`: command "
       "launch_server_profile_with_account missing required key accountId"},
  };
  for (const ArgCase& c : cases) {
    Outcome o = call(c.command, c.args);
    EXPECT_FALSE(o.ok) << c.command;
    EXPECT_EQ(o.text, c.expected);
  }
}

TEST_F(Dispatcher, WrongTypesAndRangesAreRejectedBeforeTheBody) {
  const ArgCase cases[] = {
      {"get_session_log_text", R"({"pid":-1})", "invalid args `pid` for command `get_session_log_text`: "},
      {"get_session_log_text", R"({"pid":4294967296})", "invalid args `pid` for command `get_session_log_text`: "},
      {"get_session_log_text", R"({"pid":12.5})", "invalid args `pid` for command `get_session_log_text`: "},
      {"save_settings", R"({"settings":"x"})", "invalid args `settings` for command `save_settings`: "},
      {"pause_modrinth_download", R"({"paused":"yes"})",
       "invalid args `paused` for command `pause_modrinth_download`: "},
      {"get_server_catalog", R"({"force":null})", "invalid args `force` for command `get_server_catalog`: "},
      {"get_direct_server_status", R"({"host":"h","port":70000})",
       "invalid args `port` for command `get_direct_server_status`: "},
      {"get_loader_versions", R"({"loader":"rift","minecraftVersion":"1.20.1"})",
       "invalid args `loader` for command `get_loader_versions`: "},
  };
  for (const ArgCase& c : cases) {
    Outcome o = call(c.command, c.args);
    EXPECT_FALSE(o.ok) << c.command << " " << c.args;
    EXPECT_TRUE(o.text.starts_with(c.expected)) << o.text;
    EXPECT_GT(o.text.size(), std::string(c.expected).size()) << "the reader's complaint follows";
  }
}

TEST_F(Dispatcher, GoodArgumentsReachTheBody) {
  // Bodies not built yet answer their own text, which proves the arguments were accepted.
  const ArgCase cases[] = {
      {"get_session_log_text", R"({"pid":4294967295})", "Session inconnue"},
      {"upload_minecraft_skin", R"({"dataBase64":"d","variant":"SLIM"})", "Aucun compte Minecraft actif."},
  };
  for (const ArgCase& c : cases) {
    Outcome o = call(c.command, c.args);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, c.expected) << c.command << " " << c.args;
  }
}

TEST_F(Dispatcher, VersionListCommandsRunTheirBodies) {
  // Vanilla has no loader versions and asks nothing.
  Outcome vanilla = call("get_loader_versions", R"({"loader":"vanilla","minecraftVersion":"1.20.1"})");
  EXPECT_TRUE(vanilla.ok);
  EXPECT_EQ(vanilla.text, "[]");
  // The others ask their service, which every test points at a closed local port.
  const ArgCase cases[] = {
      {"get_minecraft_versions", "{}", "/mc/game/version_manifest_v2.json)"},
      {"get_loader_versions", R"({"loader":"fabric","minecraftVersion":"1.20.1"})", "/v2/versions/loader/1.20.1)"},
      {"get_loader_versions", R"({"loader":"quilt","minecraftVersion":"1.20.1"})", "/v3/versions/loader/1.20.1)"},
      {"get_loader_versions", R"({"loader":"forge","minecraftVersion":"1.20.1"})",
       "/net/minecraftforge/forge/maven-metadata.xml)"},
      {"get_loader_versions", R"({"loader":"neoforge","minecraftVersion":"1.20.1"})",
       "/releases/net/neoforged/neoforge/maven-metadata.xml)"},
  };
  for (const ArgCase& c : cases) {
    Outcome o = call(c.command, c.args);
    EXPECT_FALSE(o.ok) << c.args;
    // The error quotes the requested URL, so the end of the text shows which path each loader asks
    // for.
    EXPECT_NE(o.text.find(" for url (http://127.0.0.1:"), std::string::npos) << o.text;
    EXPECT_TRUE(o.text.ends_with(c.expected)) << o.text;
  }
}

// A value that reads and one that does not, per argument form of the declaration. A form without
// samples here fails the test below: add it when a command starts taking it.
struct Samples {
  std::string good;
  std::string bad;
};
// The table is built once, on the first call. Its keys are ArgInfo type names, and at() throws on
// an unknown type, which is why the test below asserts contains() first.
const std::map<std::string_view, Samples>& samples() {
  static const std::map<std::string_view, Samples> table = {
      {"text", {"\"v\"", "5"}},
      {"bool", {"true", "\"true\""}},
      {"u16", {"65535", "65536"}},
      {"u32", {"4294967295", "-1"}},
      {"text[]", {R"(["a"])", "[1]"}},
      {"LoaderType", {"\"neoforge\"", "\"rift\""}},
      {"LauncherSettings", {records::to_compact(records::LauncherSettings{}), "\"x\""}},
      {"CreateInstanceInput", {records::to_compact(records::CreateInstanceInput{}), "\"x\""}},
      {"PersonalProfileInput", {records::to_compact(records::PersonalProfileInput{}), "5"}},
      {"InstancePreferencesInput", {records::to_compact(records::InstancePreferencesInput{}), "true"}},
      {"ModrinthSearchInput", {R"({"query":"sodium","limit":24})", "\"sodium\""}},
      {"LauncherUpdateInfo",
       {R"({"version":"2.0.0","notes":"n","url":"https://example.invalid/s.exe","signature":"s"})",
        R"({"version":"2.0.0"})"}},
  };
  return table;
}

// The argument object: key i as `at_i` says (a JSON value, or nullptr for absent), the keys
// before it good and the keys after it bad or good.
std::string args_object(std::span<const ArgInfo> args, std::size_t i, const char* at_i, bool later_bad) {
  // Example: with args a:text, b:bool and c:u16, i = 1, at_i = nullptr and later_bad true, the
  // result is {"a":"v","c":65536}. a is good, b is left out and c is bad.
  std::string out = "{";
  for (std::size_t k = 0; k < args.size(); ++k) {
    const Samples& s = samples().at(args[k].type);
    const char* value = k < i ? s.good.c_str() : k == i ? at_i : (later_bad ? s.bad.c_str() : s.good.c_str());
    // nullptr leaves the key out, and a comma goes in only once a first member has been written.
    if (value == nullptr) continue;
    if (out.size() > 1) out += ',';
    out += records::json_string(args[k].key) + ":" + value;
  }
  return out + "}";
}

// Every argument error starts with this text, so any other answer means the body ran.
bool is_argument_error(const std::string& text) { return text.starts_with("invalid args `"); }

TEST_F(Dispatcher, EveryCommandReadsItsArgumentsByKeyInOrder) {
  for (const CommandEntry& entry : command_table()) {
    const std::string cmd(entry.name);
    for (const ArgInfo& a : entry.args) ASSERT_TRUE(samples().contains(a.type)) << cmd << ": no samples of " << a.type;
    // Good arguments reach the body.
    Outcome all_good = call(cmd, args_object(entry.args, entry.args.size(), nullptr, false));
    EXPECT_FALSE(is_argument_error(all_good.text)) << cmd << ": " << all_good.text;
    for (std::size_t i = 0; i < entry.args.size(); ++i) {
      const ArgInfo& a = entry.args[i];
      const std::string prefix = "invalid args `" + std::string(a.key) + "` for command `" + cmd + "`: ";
      // A wrong type ends the command at this key even when later keys are bad too.
      Outcome wrong = call(cmd, args_object(entry.args, i, samples().at(a.type).bad.c_str(), true));
      EXPECT_FALSE(wrong.ok) << cmd;
      EXPECT_TRUE(wrong.text.starts_with(prefix)) << cmd << " " << a.key << ": " << wrong.text;
      EXPECT_GT(wrong.text.size(), prefix.size()) << "the reader's complaint follows";
      if (!a.optional) {
        // Key i is left out while later keys are bad, and a required key must report exactly the
        // missing-key message.
        Outcome missing = call(cmd, args_object(entry.args, i, nullptr, true));
        EXPECT_EQ(missing.text, prefix + "command " + cmd + " missing required key " + std::string(a.key)) << cmd;
        continue;
      }
      // An optional key reads as nothing when absent or null.
      for (const char* nothing : {static_cast<const char*>(nullptr), "null"}) {
        // Absent and null both read as nothing, and with later keys good the body must run.
        Outcome none = call(cmd, args_object(entry.args, i, nothing, false));
        EXPECT_FALSE(is_argument_error(none.text)) << cmd << " " << a.key << ": " << none.text;
      }
    }
  }
}

TEST_F(Dispatcher, AsynchronousCallsCanAnswerInReverseOrder) {
  // The first call's answer waits until the second has answered; a dispatcher that ran tasks
  // one after another, or on the caller's thread, would never let the second one through.
  std::promise<void> second_answered;
  auto second_done = second_answered.get_future().share();
  std::mutex m;
  std::vector<std::string> order;
  std::promise<void> both;
  int count = 0;
  auto record = [&](const std::string& who) {
    std::lock_guard lock(m);
    order.push_back(who);
    if (++count == 2) both.set_value();
  };
  CommandCall first = command("refresh_account", R"({"id":"a"})");
  CommandCall second = command("social_me", R"({"uuid":"u"})");
  // The first callback blocks for up to 5 s on the second's answer. If both shared one worker, the
  // second could only answer after that wait timed out, and the order would come out first,
  // second.
  dispatch(first, [&, second_done](const Answer&) {
    second_done.wait_for(std::chrono::seconds(5));
    record("first");
  });
  dispatch(second, [&](const Answer&) {
    record("second");
    second_answered.set_value();
  });
  // 10 s covers the first callback's 5 s wait with room to spare.
  ASSERT_EQ(both.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
}

TEST_F(Dispatcher, ManyLongAsynchronousCommandsDoNotDelayAShortOne) {
  // Forty calls whose answers hold their worker until the end of the test: a fixed pool of
  // sixteen would leave the short call queued behind them.
  constexpr int kLong = 40;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex m;
  std::condition_variable changed;
  int held = 0, finished = 0;
  for (int i = 0; i < kLong; ++i) {
    // Each callback marks itself held, then blocks on released. The lambdas capture locals by
    // reference, so the test must release them and wait for all to finish before it returns.
    dispatch(command("refresh_account", R"({"id":"a"})"), [&, released](const Answer&) {
      {
        std::lock_guard lock(m);
        ++held;
      }
      changed.notify_all();
      released.wait();
      std::lock_guard lock(m);
      ++finished;
      changed.notify_all();
    });
  }
  {
    std::unique_lock lock(m);
    // held reaching 40 shows forty callbacks blocked at the same time, each on its own worker.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return held == kLong; }))
        << held << " long commands running at once";
  }
  Outcome quick = call("social_me", R"({"uuid":"u"})");
  // social_me fails at once without a session, and an answer arriving now shows a worker was still
  // free.
  EXPECT_EQ(quick.text, "Session Pellux Social absente. Reconnecte ton compte Microsoft.");
  {
    std::lock_guard lock(m);
    EXPECT_EQ(finished, 0) << "the short command answered while every long one still ran";
  }
  // The final wait keeps m, changed and the counters alive until every callback has returned.
  release.set_value();
  std::unique_lock lock(m);
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return finished == kLong; }));
}

TEST_F(Dispatcher, SynchronousCommandsAnswerInCallOrderOffTheMainThread) {
  // Quick and slower commands, good and bad arguments, interleaved: answers keep the call order.
  const std::pair<const char*, const char*> calls[] = {
      {"list_instances", "{}"},          {"get_version", "{}"},
      {"delete_instance", "{}"},         {"get_settings", "{}"},
      {"pause_modrinth_download", "{}"}, {"list_accounts", "{}"},
      {"get_data_path", "{}"},           {"get_version", "{}"},
  };
  std::mutex m;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::promise<void> all;
  for (int i = 0; i < static_cast<int>(std::size(calls)); ++i) {
    dispatch(command(calls[i].first, calls[i].second), [&, i](const Answer&) {
      std::lock_guard lock(m);
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      // The eighth answer fulfils the promise that the main thread waits on.
      if (order.size() == std::size(calls)) all.set_value();
    });
  }
  auto done = all.get_future();
  ASSERT_TRUE(testing::wait_on_main(done));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (std::thread::id id : threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, threads[0]);
  }
}

TEST_F(Dispatcher, DialogCommandsAskOnTheMainThreadAndWriteOnTheSerialWorkerInCallOrder) {
  // Dialogs go through the window system on the test's thread. ScopeExit clears it even when an
  // assertion returns early.
  platform::set_window_system(shell::window_system());  // the main thread is the test's
  util::ScopeExit no_windows([] { platform::set_window_system(nullptr); });
  const std::filesystem::path target = std::filesystem::path(std::getenv("HOME")) / "sortie.png";
  std::mutex m;
  std::vector<std::thread::id> asked;
  // Records the thread that asks each dialog and answers the same path for both exports, so the
  // second export writes over the first.
  platform::set_file_dialog_runner([&](const platform::FileDialogRequest&) {
    std::lock_guard lock(m);
    asked.push_back(std::this_thread::get_id());
    return platform::FileDialogAnswer(std::optional<std::string>(target.string()));
  });
  const std::string export_args = R"({"filename":"Steve","dataBase64":"data:image/png;base64,iVBORw0KGgo="})";
  const std::pair<const char*, std::string> calls[] = {
      {"export_skin_png", export_args}, {"get_version", "{}"}, {"export_skin_png", export_args}, {"get_data_path", "{}"}};
  std::vector<int> order;
  std::vector<std::thread::id> answered;
  std::promise<void> all;
  for (int i = 0; i < static_cast<int>(std::size(calls)); ++i) {
    dispatch(command(calls[i].first, calls[i].second), [&, i](const Answer& a) {
      EXPECT_TRUE(a.ok()) << calls[i].first << ": " << (a.ok() ? a.value() : a.error());
      std::lock_guard lock(m);
      order.push_back(i);
      answered.push_back(std::this_thread::get_id());
      if (order.size() == std::size(calls)) all.set_value();
    });
  }
  auto done = all.get_future();
  ASSERT_TRUE(testing::wait_on_main(done));
  // The two dialog exports and the two synchronous commands answer in call order, all from one
  // thread that is not the main one.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  for (std::thread::id id : answered) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, answered[0]);
  }
  // Only export_skin_png asks a dialog, so exactly two were asked, both on the test's thread.
  ASSERT_EQ(asked.size(), 2u);
  for (std::thread::id id : asked) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(std::filesystem::is_regular_file(target));
}

TEST_F(Dispatcher, CallsArrivingDuringASynchronousCommandWaitForIt) {
  // `__test_emit` runs synchronously and calls the emit observer inside its body, which stands
  // here for a page message arriving while a synchronous command runs.
  enable_test_commands(true);
  std::mutex m;
  std::vector<std::string> steps;
  std::promise<void> both;
  auto step = [&](std::string text) {
    std::lock_guard lock(m);
    steps.push_back(std::move(text));
    if (steps.size() == 4) both.set_value();
  };
  // The observer fires inside the outer command's body, where it dispatches the nested call.
  set_emit_observer([&](std::string_view, const std::string&) {
    step("body starts");
    CommandCall nested = command("get_version");
    // invoke_handler accepts the nested call at once and returns true, but its answer comes only
    // after the outer command has answered.
    EXPECT_TRUE(invoke_handler(nested, [&](const Answer& a) { step("nested answered " + a.value()); }));
    step("body ends");
  });
  CommandCall outer = command("__test_emit", R"({"event":"x:y","payload":{"a":1}})");
  dispatch(outer, [&](const Answer& a) { step("outer answered " + (a.ok() ? a.value() : a.error())); });
  auto done = both.get_future();
  ASSERT_TRUE(testing::wait_on_main(done));
  set_emit_observer(nullptr);
  enable_test_commands(false);
  EXPECT_EQ(steps, (std::vector<std::string>{"body starts", "body ends", "outer answered null",
                                             "nested answered \"" PELLUX_VERSION "\""}));
}

TEST_F(Dispatcher, TestEmitExistsOnlyWhenEnabled) {
  // While test commands are disabled, __test_emit is routed like any unknown name.
  EXPECT_EQ(call("__test_emit", R"({"event":"e"})").text, "command __test_emit not found");
  enable_test_commands(true);
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> seen;
  set_emit_observer([&](std::string_view e, const std::string& p) {
    std::lock_guard lock(m);
    seen.emplace_back(e, p);
  });
  Outcome o = call("__test_emit", R"({"event":"minecraft:log","payload":"ligne é"})");
  set_emit_observer(nullptr);
  enable_test_commands(false);
  EXPECT_TRUE(o.ok);
  std::lock_guard lock(m);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "minecraft:log");
  // The payload reaches the observer as JSON text, here a quoted string holding é, which parses
  // back to the same string.
  EXPECT_EQ(records::parse_tree(seen[0].second).value(), nlohmann::json("ligne é"));
}

TEST_F(Dispatcher, TestFileDialogAnswersTheNextDialog) {
  EXPECT_EQ(call("__test_file_dialog", R"({"path":null})").text, "command __test_file_dialog not found");
  enable_test_commands(true);
  const std::filesystem::path target = std::filesystem::path(std::getenv("HOME")) / "sortie.png";
  const std::string export_args = R"({"filename":"Steve","dataBase64":"data:image/png;base64,iVBORw0KGgo="})";

  // Presets the next dialog's answer to target, so the export answers that path without asking any
  // runner.
  ASSERT_TRUE(call("__test_file_dialog", records::to_compact(nlohmann::json{{"path", target.string()}})).ok);
  Outcome chosen = call("export_skin_png", export_args);
  EXPECT_EQ(chosen.text, records::to_compact(nlohmann::json(target.string())));
  EXPECT_TRUE(std::filesystem::is_regular_file(target));

  // A cancelled answer stands in front of whatever runner is installed, and writes nothing.
  bool native_asked = false;
  platform::set_file_dialog_runner([&](const platform::FileDialogRequest&) {
    native_asked = true;
    return platform::FileDialogAnswer(std::optional<std::string>());
  });
  // A null preset answers the next dialog as cancelled before the installed runner is consulted.
  ASSERT_TRUE(call("__test_file_dialog", R"({"path":null})").ok);
  std::filesystem::remove(target);
  Outcome cancelled = call("export_skin_png", export_args);
  EXPECT_EQ(cancelled.text, "null");
  EXPECT_FALSE(native_asked);
  EXPECT_FALSE(std::filesystem::exists(target));

  // A number is not a valid path preset and is rejected.
  EXPECT_FALSE(call("__test_file_dialog", R"({"path":3})").ok);
  enable_test_commands(false);
}

TEST(AnswerJson, WrapsResultsAndEscapesErrors) {
  // Result text is pasted inside {"ok":...}, and an empty result becomes null. Error text is
  // escaped as a JSON string, with its quotes, newline and backslash.
  EXPECT_EQ(answer_json(Answer(std::string("[1,2]"))), "{\"ok\":[1,2]}");
  EXPECT_EQ(answer_json(Answer(std::string())), "{\"ok\":null}");
  EXPECT_EQ(answer_json(Answer(fail("Clé \"x\"\n\\"))), "{\"err\":\"Clé \\\"x\\\"\\n\\\\\"}");
}

// A result without room for the wrapper around it (most written records) is wrapped in a copy.
TEST(AnswerJson, WrapsAResultWithoutRoomLeftInItsText) {
  std::string tight = "[" + std::string(4096, '7') + "]";
  tight.shrink_to_fit();
  // 7 is the wrapper's length: 6 for {"ok": and 1 for }. A capacity below size + 7 means the
  // wrapper cannot fit in the string's own buffer.
  ASSERT_LT(tight.capacity(), tight.size() + 7);
  EXPECT_EQ(answer_json(Answer(std::string(tight))), "{\"ok\":" + tight + "}");
  std::string roomy = tight;
  // reserve leaves exactly the room the wrapper needs, and both cases must give the same text.
  roomy.reserve(tight.size() + 7);
  EXPECT_EQ(answer_json(Answer(std::move(roomy))), "{\"ok\":" + tight + "}");
}

TEST(EmitScript, QuotesTheEventNameAndPassesThePayload) {
  EXPECT_EQ(emit_script("minecraft:progress", R"({"current":1})"),
            R"(window.__pelluxEmit && window.__pelluxEmit("minecraft:progress",{"current":1}))");
  // The event name is written as a JSON string, so its quotes and parentheses stay inside the
  // string. An empty payload becomes null.
  EXPECT_EQ(emit_script("a\");alert(1);(\"", ""),
            R"(window.__pelluxEmit && window.__pelluxEmit("a\");alert(1);(\"",null))");
}

}  // namespace
}  // namespace pellux::app
