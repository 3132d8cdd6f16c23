// pellux-command-description <output folder> <ui folder> <version>
// Build-host tool of CommandDescription.cmake: writes the description of the page's commands,
// taken from their one declaration (src/app/commands/declaration.hpp), into <output folder>:
//   commands.json                 names, kinds, bridge methods and arguments (the tests read it);
//   commands.ts                   the same as TypeScript types;
//   bridge-check.ts               fails to compile when ui/src/bridge/launcher.ts disagrees;
//   tsconfig.bridge-check.json    compiles the check with the front end's own settings.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/description.hpp"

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

std::string ts_type(const ArgInfo& arg) { return std::string(arg.ts_type) + (arg.optional ? " | null" : ""); }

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

std::string describe_ts(const std::string& version) {
  std::string args =
      "/** The argument object of each command, keys in reading order. */\n"
      "export interface CommandArgs {\n";
  std::string methods =
      "/** The bridge's command methods (window.launcher), each sending its command's arguments in order. */\n"
      "export interface BridgeMethods {\n";
  for (const CommandInfo& c : kCommandInfos) {
    std::string object, params;
    for (const ArgInfo& a : c.args) {
      object += (object.empty() ? "" : "; ") + std::string(a.key) + ": " + ts_type(a);
      params += (params.empty() ? "" : ", ") + std::string(a.key) + ": " + ts_type(a);
    }
    args += "  " + std::string(c.name) + ": " + (object.empty() ? "Record<string, never>" : "{ " + object + " }") +
            ";\n";
    if (c.bridge_method) methods += "  " + method_name(c.name) + ": (" + params + ") => Promise<unknown>;\n";
  }
  return "// Generated at build time from src/app/commands/declaration.hpp: do not edit.\n"
         "\nexport const LAUNCHER_VERSION = '" +
         version + "';\n\n" + args + "}\n\nexport type CommandName = keyof CommandArgs;\n\n" + methods + "}\n";
}

std::string bridge_check(const fs::path& ui_dir) {
  return "// Generated at build time: compiling it fails when the bridge and the command declaration disagree.\n"
         "import type { Launcher } from '" +
         (ui_dir / "src/bridge/launcher").string() +
         "';\n"
         "import type { BridgeMethods } from './commands';\n\n"
         "// Every command's method exists under its name and takes no argument that the command does not read.\n"
         "export const everyCommandHasItsMethod = (launcher: Launcher): BridgeMethods => launcher;\n\n"
         "// Every other method of the bridge subscribes to an event.\n"
         "type WithoutCommand = Exclude<keyof Launcher, keyof BridgeMethods | `on${string}`>;\n"
         "export const everyMethodHasItsCommand: [WithoutCommand] extends [never] ? true : WithoutCommand = true;\n";
}

std::string check_config(const fs::path& out_dir, const fs::path& ui_dir) {
  nlohmann::ordered_json config = {
      {"extends", (ui_dir / "tsconfig.json").string()},
      {"compilerOptions", {{"noEmit", true}, {"types", {(ui_dir / "node_modules/vite/client").string()}}}},
      {"files", {(out_dir / "bridge-check.ts").string()}},
      {"include", nlohmann::ordered_json::array()},
  };
  return config.dump(2) + "\n";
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
    write_file(out_dir / "commands.ts", describe_ts(version));
    write_file(out_dir / "bridge-check.ts", bridge_check(ui_dir));
    write_file(out_dir / "tsconfig.bridge-check.json", check_config(out_dir, ui_dir));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellux-command-description: %s\n", e.what());
    return 1;
  }
  return 0;
}
