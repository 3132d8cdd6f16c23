#pragma once
// Version files: the JSON documents that say how to run one game version (Mojang's) or what a
// loader adds to it (a loader profile). They stay untyped JSON values; every routine here looks
// members up by key, and a member of another kind counts as missing. None of them sends events
// or touches the network.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace pellux::minecraft {

// The shared game folder, {data folder}/minecraft; resolves only.
Result<std::filesystem::path> game_dir();

// {game folder}/versions/{name}/{name}.json, read and parsed. Any kind of JSON value comes back;
// callers treat a non-object as a file without members. Failures: the data folder's text, the
// system's read error, or the JSON reader's error text.
Result<nlohmann::json> read_version_json(std::string_view name);

// A loader profile (`child`) laid over its game version file (`parent`): the child's members win,
// `libraries` are the parent's followed by the child's, `arguments` holds exactly `jvm` and `game`
// (parent's then child's), `assets`/`assetIndex` are the child's when it has them. A parent that
// is not an object comes back unchanged. Never fails.
nlohmann::json merge_inherited_version_json(const nlohmann::json& parent, const nlohmann::json& child);

// Whether a library or argument with these `rules` applies on this machine: no rules (anything but
// an array) or an empty array applies; otherwise the last rule that applies decides, and with none
// it does not. A rule with a true feature flag is passed over; `os` → `name` must equal this host's
// name and `os` → `arch` (a pattern) must be found in its architecture.
bool rules_allow(const nlohmann::json& rules);

// "group:artifact:version[:classifier]" → "group/as/path/artifact/version/artifact-version[-classifier].jar";
// nothing with fewer than two ':'. Parts are not validated.
std::optional<std::string> maven_coordinate_to_path(std::string_view coordinate);

// The classifier of this host's natives jar of a library (`natives` → host key, "${arch}" → "64"),
// or nothing when the library has none.
std::optional<std::string> natives_classifier(const nlohmann::json& library);

}  // namespace pellux::minecraft
