#pragma once
// Where a profile's pack manifest lives, the key under which pack paths are compared, and the
// manifest's lists folded by the place each entry names.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "records/server_profile.hpp"
#include "util/last_by_key.hpp"

namespace pellux::server_profiles {

// The profile's manifest address made absolute: an address starting with "http://" or
// "https://" (lower case) as written, anything else resolved against the services base with the
// path "/". None when there is no manifest or it cannot be resolved.
std::optional<std::string> resolve_services_url(const records::ServerProfile& profile);

// "\" read as "/", leading "/" dropped, then full Unicode lower case. Only compared, never opened.
std::string normalize_pack_path(std::string_view path);

// The place a manifest path names: the path the relative-path guard rebuilds from its plain
// components, which the sync joins to the game folder to get the target it downloads to or
// removes. So "mods\a.jar", "./mods//a.jar" and "mods/a.jar" are one place, while "mods/A.jar"
// is another, as the game on this system reads both. Found without touching the disk, while the
// manifest is read. A path the guard refuses is a place of its own text, which the run reports.
std::string pack_place(std::string_view path);

// The manifest's `files` folded by place as they are read, its optional entries dropped first: a
// place's last required entry supersedes the earlier ones and stands where its first one stood,
// so each place costs one download at most and one entry in memory, however often the manifest
// lists it.
struct FilesByPlace : util::LastByKey<records::ServerPackFile> {
  using element_type = records::ServerPackFile;
  void add(records::ServerPackFile&& entry);
};

// The manifest's `remove` folded by place as it is read: each place once, as its first entry
// wrote it, in manifest order. A place removed (or not) once is not tried again.
struct RemovalsByPlace {
  using element_type = std::string;
  void add(std::string&& entry);
  std::vector<std::string> entries;
  std::unordered_set<std::string> places;
};

using FoldedPackManifest = records::PackManifestOf<FilesByPlace, RemovalsByPlace>;

}  // namespace pellux::server_profiles
