// pellux-command-description <output folder> <ui folder> <version>
// Build-host tool of CommandDescription.cmake: describes the page's side of the core, taken from the
// command declaration (src/app/commands/declaration.hpp), the records' field tables and the event
// list (src/records/events.hpp):
//   <output folder>/commands.json      names, kinds, bridge methods and arguments (the tests read it);
//   <ui folder>/src/generated/contract.ts
//                                      the TypeScript types of every record the core sends, each
//                                      command's arguments and result, the bridge's methods, and
//                                      the events with their payloads. The pages import their
//                                      records from it, so the front end's type check fails on a
//                                      use the core does not send.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/description.hpp"
#include "records/account.hpp"
#include "records/cloud_skins.hpp"
#include "records/events.hpp"
#include "records/instance.hpp"
#include "records/loader_type.hpp"
#include "records/modrinth.hpp"
#include "records/results.hpp"
#include "records/server_profile.hpp"
#include "records/server_status.hpp"
#include "records/settings.hpp"
#include "records/sign_in.hpp"
#include "records/social.hpp"
#include "records/update.hpp"
#include "records/typescript.hpp"

namespace fs = std::filesystem;
using pellux::app::ArgInfo;
using pellux::app::CommandInfo;
using pellux::app::CommandKind;
using pellux::app::kCommandInfos;

namespace {

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string kind_name(CommandKind kind) {
  switch (kind) {
    case CommandKind::Sync:
      return "sync";
    case CommandKind::Dialog:
      return "dialog";
    case CommandKind::Async:
      return "async";
  }
  return "";
}

// list_instances -> listInstances
std::string method_name(std::string_view command) {
  std::string out;
  bool upper = false;
  for (char c : command) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

std::string describe_json(const std::string& version) {
  nlohmann::ordered_json commands = nlohmann::ordered_json::array();
  for (const CommandInfo& c : kCommandInfos) {
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    for (const ArgInfo& a : c.args) {
      args.push_back({{"key", a.key}, {"type", a.type}, {"optional", a.optional}});
    }
    commands.push_back({{"name", c.name},
                        {"kind", kind_name(c.kind)},
                        {"method", c.bridge_method ? nlohmann::ordered_json(method_name(c.name)) : nullptr},
                        {"args", args}});
  }
  nlohmann::ordered_json root = {{"version", version}, {"commands", commands}};
  return root.dump(2) + "\n";
}

// kInstallProgressEvent -> installProgress
std::string event_key(std::string_view constant) {
  std::string key(constant.substr(1, constant.size() - 1 - std::string_view("Event").size()));
  key[0] = static_cast<char>(key[0] - 'A' + 'a');
  return key;
}

struct ResultForm {
  std::string_view command;
  std::string (*form)(pellux::records::TypeScriptForms& forms);
};
// The forms of a command's arguments as the readers take them, in reading order.
struct ArgForms {
  std::vector<std::string> (*forms)(pellux::records::TypeScriptForms& forms);
};
struct EventForm {
  std::string_view constant, name;
  std::string (*form)(pellux::records::TypeScriptForms& forms);
};

template <class T>
std::string form_of(pellux::records::TypeScriptForms& forms) {
  return forms.template form<T>();
}

template <class... A>
std::vector<std::string> read_forms_of(pellux::records::TypeScriptForms& forms) {
  return {forms.template read_form<typename pellux::app::detail::Optional<typename A::type>::value>()...};
}

template <class T>
std::string declare(pellux::records::TypeScriptForms& forms) {
  forms.template declare<T>();
  return {};
}

}  // namespace

// The tables name their types as the declarations spell them, so they live in their namespaces.
namespace pellux::app {
#define PELLUX_RESULT_FORM(name, kind, result, ...) ResultForm{#name, &form_of<result>},
#define PELLUX_NO_ARG(type, key)
constexpr ResultForm kResultForms[] = {PELLUX_COMMANDS(PELLUX_RESULT_FORM, PELLUX_NO_ARG)};
#undef PELLUX_NO_ARG
#undef PELLUX_RESULT_FORM
static_assert(std::size(kResultForms) == kCommandInfos.size());

#define PELLUX_ARG_FORMS(name, kind, result, ...) ArgForms{&read_forms_of<__VA_ARGS__>},
constexpr ArgForms kArgForms[] = {PELLUX_COMMANDS(PELLUX_ARG_FORMS, PELLUX_ARG_TYPE)};
#undef PELLUX_ARG_FORMS
static_assert(std::size(kArgForms) == kCommandInfos.size());
}  // namespace pellux::app

namespace pellux::records {
#define PELLUX_EVENT_FORM(constant, name, payload) EventForm{#constant, name, &form_of<payload>},
constexpr EventForm kEventForms[] = {PELLUX_EVENTS(PELLUX_EVENT_FORM)};
#undef PELLUX_EVENT_FORM

// Every record of the families' lists, also those the page never receives, in the lists' order.
#define PELLUX_RECORD_FORM(type, name) &declare<type>,
constexpr std::string (*kRecordForms[])(TypeScriptForms&) = {
    PELLUX_LOADER_TYPE_RECORDS(PELLUX_RECORD_FORM) PELLUX_SETTINGS_RECORDS(PELLUX_RECORD_FORM)
    PELLUX_INSTANCE_RECORDS(PELLUX_RECORD_FORM) PELLUX_ACCOUNT_RECORDS(PELLUX_RECORD_FORM)
    PELLUX_SIGN_IN_RECORDS(PELLUX_RECORD_FORM) PELLUX_SERVER_PROFILE_RECORDS(PELLUX_RECORD_FORM)
    PELLUX_SERVER_STATUS_RECORDS(PELLUX_RECORD_FORM) PELLUX_SOCIAL_RECORDS(PELLUX_RECORD_FORM)
    PELLUX_UPDATE_RECORDS(PELLUX_RECORD_FORM) PELLUX_CLOUD_SKINS_RECORDS(PELLUX_RECORD_FORM)
    PELLUX_MODRINTH_RECORDS(PELLUX_RECORD_FORM) PELLUX_RESULTS_RECORDS(PELLUX_RECORD_FORM)
    PELLUX_LAUNCH_RESULT_RECORDS(PELLUX_RECORD_FORM)};
#undef PELLUX_RECORD_FORM
}  // namespace pellux::records

namespace {
using pellux::app::kArgForms;
using pellux::app::kResultForms;
using pellux::records::kEventForms;
using pellux::records::kRecordForms;

// The page's side of the contract: every record the core sends, each command's arguments and
// result, the bridge's methods and the events with their payloads.
std::string describe_ts(const std::string& version) {
  pellux::records::TypeScriptForms forms;
  // What the core sends first, then what it reads, which may only then take a record's name for
  // its read form; then the records the page never receives.
  std::vector<std::string> result_forms, event_forms;
  for (const ResultForm& r : kResultForms) result_forms.push_back(r.form(forms));
  for (const EventForm& e : kEventForms) event_forms.push_back(e.form(forms));
  std::vector<std::vector<std::string>> arg_forms;
  for (const ArgForms& a : kArgForms) arg_forms.push_back(a.forms(forms));
  for (auto record : kRecordForms) (void)record(forms);
  std::string args =
      "/** The argument object of each command, keys in reading order. */\n"
      "export interface CommandArgs {\n";
  std::string results = "/** What each command answers. */\nexport interface CommandResults {\n";
  std::string method_args =
      "/** The argument object each bridge method sends, as its command reads it. */\nexport interface MethodArgs {\n";
  std::string method_results = "/** What each bridge method's promise gives. */\nexport interface MethodResults {\n";
  std::string methods =
      "/** The bridge's command methods (window.launcher), each sending its command's arguments in order. */\n"
      "export interface BridgeMethods {\n";
  for (std::size_t i = 0; i < kCommandInfos.size(); ++i) {
    const CommandInfo& c = kCommandInfos[i];
    const std::string name(c.name), &result = result_forms[i];
    std::string object, params;
    for (std::size_t k = 0; k < c.args.size(); ++k) {
      // An optional argument is sent as null when it has no value.
      const std::string ts = arg_forms[i][k] + (c.args[k].optional ? " | null" : "");
      object += (object.empty() ? "" : "; ") + std::string(c.args[k].key) + ": " + ts;
      params += (params.empty() ? "" : ", ") + std::string(c.args[k].key) + ": " + ts;
    }
    args += "  " + name + ": " + (object.empty() ? "Record<string, never>" : "{ " + object + " }") + ";\n";
    results += "  " + name + ": " + result + ";\n";
    if (!c.bridge_method) continue;
    method_args += "  " + method_name(c.name) + ": CommandArgs['" + name + "'];\n";
    method_results += "  " + method_name(c.name) + ": CommandResults['" + name + "'];\n";
    methods += "  " + method_name(c.name) + ": (" + params + ") => Promise<CommandResults['" + name + "']>;\n";
  }
  std::string payloads = "/** The payload of each core event. */\nexport interface EventPayloads {\n";
  std::string names = "/** The core's event names. */\nexport const EVENTS = {\n";
  for (std::size_t i = 0; i < std::size(kEventForms); ++i) {
    const EventForm& e = kEventForms[i];
    payloads += "  '" + std::string(e.name) + "': " + event_forms[i] + ";\n";
    names += "  " + event_key(e.constant) + ": '" + std::string(e.name) + "',\n";
  }
  return "// Generated at build time from the command declaration, the records' field tables and the event\n"
         "// list of the core: do not edit.\n\nexport const LAUNCHER_VERSION = '" +
         version + "';\n\n" + forms.declarations() + args + "}\n\nexport type CommandName = keyof CommandArgs;\n\n" +
         results + "}\n\n" + method_args + "}\n\n" + method_results + "}\n\n" + methods + "}\n\n" + payloads +
         "}\n\nexport type EventName = keyof EventPayloads;\n\n" + names + "} as const;\n";
}

// Written only when it changed, so that the front end is not rebuilt for nothing.
void write_if_changed(const fs::path& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in && old == text) return;
  fs::create_directories(path.parent_path());
  write_file(path, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pellux-command-description <output folder> <ui folder> <version>\n");
    return 2;
  }
  try {
    const fs::path out_dir = fs::absolute(argv[1]);
    const fs::path ui_dir = fs::absolute(argv[2]);
    const std::string version = argv[3];
    fs::create_directories(out_dir);
    write_file(out_dir / "commands.json", describe_json(version));
    write_if_changed(ui_dir / "src/generated/contract.ts", describe_ts(version));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellux-command-description: %s\n", e.what());
    return 1;
  }
  return 0;
}
