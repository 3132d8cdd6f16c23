// The dispatcher: routing by exact name, synchronous answers before return, asynchronous ones
// from the worker pool, argument errors and the queue held while a synchronous command runs.
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "app/emit.hpp"
#include "app_test_env.hpp"
#include "records/codec.hpp"

namespace pellux::app {
namespace {

using testing::TempHome;

struct Outcome {
  bool answered_before_return = false;
  bool ok = false;
  std::string text;  // the result JSON, or the error text
  std::thread::id thread;
};

nlohmann::json tree(const std::string& text) {
  auto parsed = records::parse_tree(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : nlohmann::json::object();
}

// Dispatches one call and waits (bounded) for its answer.
Outcome call(const std::string& name, const std::string& args = "{}") {
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  bool returned = false;
  bool answered_early = false;
  CommandCall c;
  c.name = name;
  c.args = tree(args);
  dispatch(std::move(c), [promise, &returned, &answered_early](const Answer& answer) {
    Outcome o;
    o.ok = answer.ok();
    o.text = answer.ok() ? answer.value() : answer.error();
    o.thread = std::this_thread::get_id();
    if (!returned) answered_early = true;
    promise->set_value(std::move(o));
  });
  returned = true;
  EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
  Outcome o = future.get();
  o.answered_before_return = answered_early;
  return o;
}

using Dispatcher = TempHome;

// The page's command set, written out independently of the dispatcher's own table.
const std::vector<std::pair<std::string, CommandKind>>& expected_commands() {
  static const std::vector<std::pair<std::string, CommandKind>> commands = [] {
    std::vector<std::pair<std::string, CommandKind>> v;
    for (const char* n :
         {"get_version", "get_settings", "save_settings", "get_data_path", "detect_java", "list_accounts",
          "set_active_account", "remove_account", "rename_minecraft_skin", "list_instances", "create_instance",
          "delete_instance", "update_personal_profile", "update_instance_preferences",
          "list_instance_screenshots", "delete_instance_screenshot", "set_instance_icon", "list_instance_mods",
          "list_instance_resourcepacks", "set_instance_resourcepacks", "export_instance_options",
          "import_instance_options", "copy_instance_options", "export_skin_png", "open_instance_folder",
          "get_session_log_text", "pause_modrinth_download", "cancel_modrinth_download"}) {
      v.emplace_back(n, CommandKind::Sync);
    }
    for (const char* n :
         {"login_microsoft", "refresh_account", "list_minecraft_skins", "apply_minecraft_skin",
          "upload_minecraft_skin", "get_minecraft_versions", "get_loader_versions", "install_instance",
          "launch_instance", "launch_instance_with_account", "get_server_catalog", "add_server_access_key",
          "get_server_profile_status", "get_server_live_status", "get_direct_server_status",
          "sync_server_profile", "repair_server_profile", "launch_server_profile",
          "launch_server_profile_with_account", "open_server_profile_folder", "search_modrinth",
          "install_modrinth_content", "install_modrinth_modpack", "pellux_skins_login", "pellux_skins_register",
          "pellux_skins_me", "pellux_skins_logout", "pellux_skins_list", "pellux_skins_upload",
          "pellux_skins_delete", "pellux_skins_skin_data", "pellux_skins_url_data", "pellux_skins_skin_folder",
          "pellux_skins_folders", "pellux_skins_folder_create", "pellux_skins_folder_rename",
          "pellux_skins_folder_delete", "pellux_skins_folder_cover", "social_login", "social_me",
          "social_search", "social_friends", "social_friend_request", "social_friend_accept",
          "social_friend_remove", "social_messages", "social_send", "social_send_image", "social_send_skin",
          "social_skin_data", "social_realtime_url", "check_launcher_update", "install_launcher_update"}) {
      v.emplace_back(n, CommandKind::Async);
    }
    return v;
  }();
  return commands;
}

TEST_F(Dispatcher, EveryCommandRoutesWithItsKind) {
  // Empty arguments: commands with arguments stop at the first one, the others run their body
  // (against an empty data folder; no dialog opens without an instance id).
  for (const auto& [name, kind] : expected_commands()) {
    const CommandEntry* entry = find_command(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->kind, kind) << name;
    Outcome o = call(name);
    if (kind == CommandKind::Sync) {
      EXPECT_TRUE(o.answered_before_return) << name;
      EXPECT_EQ(o.thread, std::this_thread::get_id()) << name;
    } else {
      EXPECT_NE(o.thread, std::this_thread::get_id()) << name;
    }
    EXPECT_EQ(o.text.find("not found"), std::string::npos) << name << ": " << o.text;
  }
  // Nothing outside the list is routed.
  for (const CommandEntry& entry : command_table()) {
    bool listed = false;
    for (const auto& [name, kind] : expected_commands()) listed = listed || name == entry.name;
    EXPECT_TRUE(listed) << entry.name;
  }
}

TEST_F(Dispatcher, LongestAndShortestNamesRoute) {
  EXPECT_NE(find_command("launch_server_profile_with_account"), nullptr);
  EXPECT_NE(find_command("social_me"), nullptr);
}

TEST_F(Dispatcher, NearMissNamesAreNotFoundAndNamedAsSent) {
  for (std::string name : {"Get_version", "get_version ", "get_versionx", " get_version", "get_versio",
                           "GET_VERSION", "", "__test_emit"}) {
    CommandCall c;
    c.name = name;
    bool answered = false;
    EXPECT_FALSE(invoke_handler(c, [&](const Answer&) { answered = true; })) << name;
    EXPECT_FALSE(answered) << name;
    Outcome o = call(name);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, "command " + name + " not found");
  }
}

TEST_F(Dispatcher, GetVersionAnswersTheLauncherVersion) {
  Outcome o = call("get_version", R"({"extra":1})");
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.text, "\"1.1.3\"");
}

struct ArgCase {
  const char* command;
  const char* args;
  const char* expected;  // the whole error text
};

TEST_F(Dispatcher, ArgumentErrorsNameTheKeyAndTheCommand) {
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
      {"get_session_log_text", R"({"pid":4294967295})", "Fonction pas encore disponible."},
      {"get_direct_server_status", R"({"host":"h"})", "Fonction pas encore disponible."},
      {"get_direct_server_status", R"({"host":"h","port":null})", "Fonction pas encore disponible."},
      {"upload_minecraft_skin", R"({"dataBase64":"d","variant":"SLIM"})", "Aucun compte Minecraft actif."},
      {"get_loader_versions", R"({"loader":"fabric","minecraftVersion":"1.20.1"})",
       "Fonction pas encore disponible."},
  };
  for (const ArgCase& c : cases) {
    Outcome o = call(c.command, c.args);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, c.expected) << c.command << " " << c.args;
  }
}

// One argument of a command: its key, a value that reads, one of the wrong type, and whether a
// missing key or null reads as nothing.
struct ArgSpec {
  const char* key;
  const char* good;
  const char* bad;
  bool optional = false;
};
constexpr ArgSpec text(const char* key) { return {key, "\"v\"", "5"}; }
constexpr ArgSpec opt_text(const char* key) { return {key, "\"v\"", "5", true}; }

struct CommandArgs {
  const char* command;
  // With good arguments (and an empty data folder) the body answers this; nullptr: not checked.
  const char* body_answer;
  std::vector<ArgSpec> args;  // in the order the command reads them
};

// Every command that reads arguments, and every asynchronous one, with its keys in reading order.
constexpr const char* kStub = "Fonction pas encore disponible.";
constexpr const char* kNoAccount = "Aucun compte Minecraft actif.";
constexpr const char* kNoWindowShell =
    "Impossible d'ouvrir la fenêtre Microsoft: fenêtre impossible: l'interface n'est pas initialisée";

const std::vector<CommandArgs>& argument_table() {
  static const std::vector<CommandArgs> table = {
      // Synchronous.
      {"save_settings", nullptr, {{"settings", "{}", "\"x\""}}},
      {"set_active_account", nullptr, {text("id")}},
      {"remove_account", nullptr, {text("id")}},
      {"rename_minecraft_skin", nullptr, {text("skinId"), text("name")}},
      {"create_instance", nullptr, {{"input", "{}", "\"x\""}}},
      {"delete_instance", nullptr, {text("id")}},
      {"update_personal_profile", nullptr, {{"input", "{}", "5"}}},
      {"update_instance_preferences", nullptr, {{"input", "{}", "true"}}},
      {"get_session_log_text", kStub, {{"pid", "4294967295", "-1"}}},
      {"pause_modrinth_download", nullptr, {{"paused", "true", "\"true\""}}},
      // Accounts and Microsoft sign-in.
      {"login_microsoft", kNoWindowShell, {}},
      {"refresh_account", "Compte introuvable.", {text("id")}},
      {"list_minecraft_skins", kNoAccount, {}},
      {"apply_minecraft_skin", kNoAccount, {text("skinId"), text("url"), text("variant")}},
      {"upload_minecraft_skin", kNoAccount, {text("dataBase64"), text("variant"), opt_text("name")}},
      // Game installation and launch.
      {"get_minecraft_versions", kStub, {}},
      {"get_loader_versions", kStub, {{"loader", "\"neoforge\"", "\"rift\""}, text("minecraftVersion")}},
      {"install_instance", kStub, {text("id")}},
      {"launch_instance", kStub, {text("id")}},
      {"launch_instance_with_account", kStub, {text("id"), text("accountId")}},
      // Server profiles.
      {"get_server_catalog", kStub, {{"force", "false", "0"}}},
      {"add_server_access_key", kStub, {text("key")}},
      {"get_server_profile_status", kStub, {text("profileId")}},
      {"get_server_live_status", kStub, {text("profileId")}},
      {"get_direct_server_status", kStub, {text("host"), {"port", "65535", "65536", true}}},
      {"sync_server_profile", kStub, {text("profileId")}},
      {"repair_server_profile", kStub, {text("profileId")}},
      {"launch_server_profile", kStub, {text("profileId")}},
      {"launch_server_profile_with_account", kStub, {text("profileId"), text("accountId")}},
      {"open_server_profile_folder", kStub, {text("profileId")}},
      // Modrinth.
      {"search_modrinth", kStub, {{"input", R"({"query":"sodium","limit":24})", "\"sodium\""}}},
      {"install_modrinth_content", kStub, {text("projectId"), text("projectType"), text("instanceId")}},
      {"install_modrinth_modpack", kStub,
       {text("projectId"), opt_text("preferredMinecraftVersion"), opt_text("preferredLoader")}},
      // Cloud skins.
      {"pellux_skins_login", kStub, {text("identifier"), text("password")}},
      {"pellux_skins_register", kStub, {text("email"), text("username"), text("password")}},
      {"pellux_skins_me", kStub, {}},
      {"pellux_skins_logout", kStub, {}},
      {"pellux_skins_list", kStub, {}},
      {"pellux_skins_upload", kStub, {text("dataBase64"), text("name"), text("model")}},
      {"pellux_skins_delete", kStub, {text("filename")}},
      {"pellux_skins_skin_data", kStub, {text("filename")}},
      {"pellux_skins_url_data", kStub, {text("url")}},
      {"pellux_skins_skin_folder", kStub, {text("filename"), opt_text("folderId")}},
      {"pellux_skins_folders", kStub, {}},
      {"pellux_skins_folder_create", kStub, {text("name")}},
      {"pellux_skins_folder_rename", kStub, {text("id"), text("name")}},
      {"pellux_skins_folder_delete", kStub, {text("id")}},
      {"pellux_skins_folder_cover", kStub, {text("id"), text("dataBase64")}},
      // Social.
      {"social_login", kStub, {}},
      {"social_me", kStub, {text("uuid")}},
      {"social_search", kStub, {text("uuid"), text("q")}},
      {"social_friends", kStub, {text("uuid")}},
      {"social_friend_request", kStub, {text("uuid"), text("target")}},
      {"social_friend_accept", kStub, {text("uuid"), text("target")}},
      {"social_friend_remove", kStub, {text("uuid"), text("target")}},
      {"social_messages", kStub, {text("uuid"), text("other"), opt_text("after")}},
      {"social_send", kStub, {text("uuid"), text("to"), text("body")}},
      {"social_send_image", kStub, {text("uuid"), text("to"), text("name"), text("dataBase64")}},
      {"social_send_skin", kStub, {text("uuid"), text("to"), text("name"), text("variant"), text("skinSource")}},
      {"social_skin_data", kStub, {text("url")}},
      {"social_realtime_url", kStub, {text("uuid")}},
      // Self-update.
      {"check_launcher_update", kStub, {}},
      {"install_launcher_update", kStub,
       {{"update", R"({"version":"2.0.0","notes":"n","url":"https://example.invalid/s.exe","signature":"s"})",
         R"({"version":"2.0.0"})"}}},
  };
  return table;
}

// The argument object: key i as `at_i` says (a JSON value, or nullptr for absent), the keys
// before it good and the keys after it as `after` says.
std::string args_object(const std::vector<ArgSpec>& args, std::size_t i, const char* at_i, bool later_bad) {
  std::string out = "{";
  for (std::size_t k = 0; k < args.size(); ++k) {
    const char* value = k < i ? args[k].good : k == i ? at_i : (later_bad ? args[k].bad : args[k].good);
    if (value == nullptr) continue;
    if (out.size() > 1) out += ',';
    out += records::json_string(args[k].key) + ":" + value;
  }
  return out + "}";
}

TEST_F(Dispatcher, EveryCommandReadsItsArgumentsByKeyInOrder) {
  // Every asynchronous command is in the table.
  for (const CommandEntry& entry : command_table()) {
    if (entry.kind != CommandKind::Async) continue;
    bool listed = false;
    for (const CommandArgs& row : argument_table()) listed = listed || entry.name == row.command;
    EXPECT_TRUE(listed) << entry.name;
  }
  for (const CommandArgs& row : argument_table()) {
    ASSERT_NE(find_command(row.command), nullptr) << row.command;
    const std::string cmd = row.command;
    if (row.body_answer) {
      Outcome all_good = call(cmd, args_object(row.args, row.args.size(), nullptr, false));
      EXPECT_EQ(all_good.text, row.body_answer) << cmd;
    }
    for (std::size_t i = 0; i < row.args.size(); ++i) {
      const ArgSpec& a = row.args[i];
      const std::string prefix = "invalid args `" + std::string(a.key) + "` for command `" + cmd + "`: ";
      // A wrong type ends the command at this key even when later keys are bad too.
      Outcome wrong = call(cmd, args_object(row.args, i, a.bad, true));
      EXPECT_FALSE(wrong.ok) << cmd;
      EXPECT_TRUE(wrong.text.starts_with(prefix)) << cmd << " " << a.key << ": " << wrong.text;
      if (!a.optional) {
        Outcome missing = call(cmd, args_object(row.args, i, nullptr, true));
        EXPECT_EQ(missing.text, prefix + "command " + cmd + " missing required key " + a.key) << cmd;
        continue;
      }
      // An optional key reads as nothing when absent or null.
      if (!row.body_answer) continue;
      for (const char* nothing : {static_cast<const char*>(nullptr), "null"}) {
        Outcome none = call(cmd, args_object(row.args, i, nothing, false));
        EXPECT_EQ(none.text, row.body_answer) << cmd << " " << a.key << " " << (nothing ? nothing : "absent");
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
  CommandCall first{"refresh_account", tree(R"({"id":"a"})")};
  CommandCall second{"social_me", tree(R"({"uuid":"u"})")};
  dispatch(first, [&, second_done](const Answer&) {
    second_done.wait_for(std::chrono::seconds(5));
    record("first");
  });
  dispatch(second, [&](const Answer&) {
    record("second");
    second_answered.set_value();
  });
  ASSERT_EQ(both.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
}

TEST_F(Dispatcher, CallsArrivingDuringASynchronousCommandWaitForIt) {
  // `__test_emit` runs synchronously and calls the emit observer inside its body, which stands
  // here for a file dialog's nested loop delivering a new page message.
  enable_test_commands(true);
  std::vector<std::string> steps;
  set_emit_observer([&](std::string_view, const std::string&) {
    steps.push_back("body starts");
    CommandCall nested{"get_version", nlohmann::json::object()};
    EXPECT_TRUE(invoke_handler(nested, [&](const Answer& a) {
      steps.push_back("nested answered " + (a.ok() ? a.value() : a.error()));
    }));
    steps.push_back("body ends");
  });
  CommandCall outer{"__test_emit", tree(R"({"event":"x:y","payload":{"a":1}})")};
  dispatch(outer, [&](const Answer& a) { steps.push_back("outer answered " + (a.ok() ? a.value() : a.error())); });
  set_emit_observer(nullptr);
  enable_test_commands(false);
  EXPECT_EQ(steps, (std::vector<std::string>{"body starts", "body ends", "outer answered null",
                                             "nested answered \"1.1.3\""}));
}

TEST_F(Dispatcher, TestEmitExistsOnlyWhenEnabled) {
  EXPECT_EQ(call("__test_emit", R"({"event":"e"})").text, "command __test_emit not found");
  enable_test_commands(true);
  std::vector<std::pair<std::string, std::string>> seen;
  set_emit_observer([&](std::string_view e, const std::string& p) { seen.emplace_back(e, p); });
  Outcome o = call("__test_emit", R"({"event":"minecraft:log","payload":"ligne é"})");
  set_emit_observer(nullptr);
  enable_test_commands(false);
  EXPECT_TRUE(o.ok);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "minecraft:log");
  EXPECT_EQ(records::parse_tree(seen[0].second).value(), nlohmann::json("ligne é"));
}

TEST(AnswerJson, WrapsResultsAndEscapesErrors) {
  EXPECT_EQ(answer_json(Answer(std::string("[1,2]"))), "{\"ok\":[1,2]}");
  EXPECT_EQ(answer_json(Answer(std::string())), "{\"ok\":null}");
  EXPECT_EQ(answer_json(Answer(fail("Clé \"x\"\n\\"))), "{\"err\":\"Clé \\\"x\\\"\\n\\\\\"}");
}

TEST(EmitScript, QuotesTheEventNameAndPassesThePayload) {
  EXPECT_EQ(emit_script("minecraft:progress", R"({"current":1})"),
            R"(window.__pelluxEmit && window.__pelluxEmit("minecraft:progress",{"current":1}))");
  EXPECT_EQ(emit_script("a\");alert(1);(\"", ""),
            R"(window.__pelluxEmit && window.__pelluxEmit("a\");alert(1);(\"",null))");
}

}  // namespace
}  // namespace pellux::app
