/*
 * Reads and interprets version files below the data folder's minecraft directory.
 * read_version_json loads versions/{name}/{name}.json and parses it, and
 * merge_inherited_version_json lays a child file over its parent. rules_allow judges a library's
 * rules against this host's OS name and architecture. maven_coordinate_to_path and
 * natives_classifier turn library descriptions into jar paths and this host's natives classifier.
 */
#include "minecraft/version_profile.hpp"

#include <re2/re2.h>

#include "minecraft/json_members.hpp"
#include "platform/game_host.hpp"
#include "records/codec.hpp"
#include "storage/data_folder.hpp"
#include "util/fs/read.hpp"
#include "util/io_error.hpp"
#include "util/text_helpers.hpp"

namespace pellux::minecraft {

using detail::array_member;
using detail::member;
using detail::text_member;

Result<std::filesystem::path> game_dir() {
  PELLUX_TRY(auto data, storage::data_dir());
  return data / "minecraft";
}

Result<nlohmann::json> read_version_json(std::string_view name) {
  PELLUX_TRY(auto dir, game_dir());
  const std::string file(name);
  PELLUX_TRY(auto text, util::read_file_utf8(dir / "versions" / file / (file + ".json"), util::kVersionFileCeiling));
  auto parsed = records::parse_tree(text);
  // A parse error becomes an Invalid failure that carries the parser's text.
  if (!parsed) return fail(ErrorKind::Invalid, parsed.error());
  return std::move(parsed).value();
}

namespace {

// The elements of the array at `outer` (→ `inner`), appended to `out`.
void append_array(nlohmann::json& out, const nlohmann::json& doc, std::string_view outer,
                  std::string_view inner = {}) {
  const nlohmann::json* from = member(doc, outer);
  if (from != nullptr && !inner.empty()) from = member(*from, inner);
  if (from == nullptr || !from->is_array()) return;
  for (const auto& item : *from) out.push_back(item);
}

}  // namespace

nlohmann::json merge_inherited_version_json(const nlohmann::json& parent, const nlohmann::json& child) {
  // A parent that is not an object is returned as it is, and the child is ignored.
  if (!parent.is_object()) return parent;
  nlohmann::json merged = parent;
  if (child.is_object()) {
    // Each top-level key of the child replaces the parent's wholesale; libraries and arguments are
    // rebuilt below from both sides.
    for (const auto& [key, value] : child.items()) merged[key] = value;
  }
  // Parent libraries come first, then the child's, with no deduplication: a parent with 3 and a
  // child with 2 give 5 entries.
  nlohmann::json libraries = nlohmann::json::array();
  append_array(libraries, parent, "libraries");
  append_array(libraries, child, "libraries");
  merged["libraries"] = std::move(libraries);

  nlohmann::json jvm = nlohmann::json::array();
  nlohmann::json game = nlohmann::json::array();
  // The merged arguments always hold both a jvm and a game array, even when neither side had any;
  // a non-array value at either place adds nothing.
  for (const nlohmann::json* side : {&parent, &child}) {
    append_array(jvm, *side, "arguments", "jvm");
    append_array(game, *side, "arguments", "game");
  }
  merged["arguments"] = nlohmann::json{{"jvm", std::move(jvm)}, {"game", std::move(game)}};

  // The child's copy of these already won above; without one, the parent's stays.
  return merged;
}

namespace {

bool has_true_feature(const nlohmann::json& rule) {
  const nlohmann::json* features = member(rule, "features");
  if (features == nullptr || !features->is_object()) return false;
  for (const auto& [name, flag] : features->items()) {
    // Any feature flag set to true makes rules_allow skip the whole rule.
    if (flag.is_boolean() && flag.get<bool>()) return true;
  }
  return false;
}

// Compiled anew for each rule: version files hold a handful of these. The patterns come from the
// network, so the engine is one that compiles and matches in bounded space and linear time. A
// pattern that does not compile sets a condition that never holds.
bool arch_matches(const std::string& pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 re(pattern, options);
  // A partial match means an unanchored pattern succeeds when it matches anywhere in the host's
  // architecture text.
  return re.ok() && RE2::PartialMatch(re2::StringPiece(platform::kGameArch.data(), platform::kGameArch.size()), re);
}

bool os_condition_holds(const nlohmann::json& rule) {
  const nlohmann::json* os = member(rule, "os");
  if (os == nullptr) return true;
  // Only a text name that differs from this host's fails; an absent or non-text name passes.
  if (const std::string* name = text_member(*os, "name"); name != nullptr && *name != platform::kGameOsName) {
    return false;
  }
  if (const std::string* arch = text_member(*os, "arch"); arch != nullptr && !arch_matches(*arch)) return false;
  return true;
}

}  // namespace

bool rules_allow(const nlohmann::json& rules) {
  // A missing, non-array or empty rules value allows the library.
  if (!rules.is_array() || rules.empty()) return true;
  bool allowed = false;
  for (const auto& rule : rules) {
    // Each applicable rule overrides the previous one, so the last wins: [allow, disallow for this
    // OS] disallows here but allows elsewhere.
    if (has_true_feature(rule) || !os_condition_holds(rule)) continue;
    const std::string* action = text_member(rule, "action");
    allowed = action != nullptr && *action == "allow";
  }
  return allowed;
}

std::optional<std::string> maven_coordinate_to_path(std::string_view coordinate) {
  // The part up to the next ':' (or the end); `rest` moves past it.
  auto take = [](std::string_view& rest, bool& had_colon) {
    std::size_t colon = rest.find(':');
    std::string_view part = rest.substr(0, colon);
    had_colon = colon != std::string_view::npos;
    rest = had_colon ? rest.substr(colon + 1) : std::string_view{};
    return part;
  };
  std::string_view rest = coordinate;
  bool colon = false;
  std::string_view group = take(rest, colon);
  // Fewer than three colon-separated parts give no path; empty parts are kept as they are.
  if (!colon) return std::nullopt;
  std::string_view artifact = take(rest, colon);
  if (!colon) return std::nullopt;
  std::string_view version = take(rest, colon);
  std::optional<std::string_view> classifier;
  // A fourth part becomes the classifier and anything after a further colon is dropped, so
  // "org.lwjgl:lwjgl:3.3.1:natives-linux" gives
  // "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar".
  if (colon) classifier = take(rest, colon);

  std::string path = util::replace_char(group, '.', "/");
  path.append("/").append(artifact).append("/").append(version).append("/");
  path.append(artifact).append("-").append(version);
  if (classifier) path.append("-").append(*classifier);
  path.append(".jar");
  return path;
}

std::optional<std::string> natives_classifier(const nlohmann::json& library) {
  const nlohmann::json* natives = member(library, "natives");
  if (natives == nullptr) return std::nullopt;
  // With no entry under this host's key the library has no natives here; the entry's text goes
  // through util::natives_classifier.
  const std::string* key = text_member(*natives, platform::kGameNativesKey);
  if (key == nullptr) return std::nullopt;
  return util::natives_classifier(*key);
}

}  // namespace pellux::minecraft
