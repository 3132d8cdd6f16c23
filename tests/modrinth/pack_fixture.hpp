#pragma once
// A modpack served by the Modrinth fixture: the real `modrinth.index.json` with its downloads,
// digests and sizes rewritten over small bodies that the server serves, packed with libzip at
// test time together with override entries.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modrinth/modpack_install.hpp"
#include "modrinth_fixture.hpp"

namespace pellux::modrinth::testing {

struct ZipEntry {
  std::string name;
  std::string bytes;
  bool symlink = false;  // stored with a Unix symbolic-link mode
};

// A zip archive of `entries`, made at `scratch` and read back.
std::string zip_bytes(const std::filesystem::path& scratch, const std::vector<ZipEntry>& entries);

class ModpackTest : public ModrinthTest {
 public:
  void SetUp() override;

  // Points a file entry of the index at a body the server serves.
  void set_file(nlohmann::json& entry, const std::string& route, const std::string& bytes);

  // Serves project `id` with one version carrying the archive made of the index and `entries`.
  void serve_pack(const std::vector<ZipEntry>& extra = {}, bool with_index = true, std::string archive = "");

  Result<records::ModpackInstallResult> install(std::optional<std::string> version = "1.20.2",
                                                std::optional<std::string> loader = std::nullopt);

  std::filesystem::path game_dir(const std::string& id) { return *storage::instance_game_dir(id); }
  std::filesystem::path instances() { return home_.launcher_dir() / "instances"; }

  nlohmann::json index_;
  std::map<std::string, std::string> bodies_;  // path -> bytes
  std::string title_ = "  Pack Démo ";
  nlohmann::json icon_url_ = nullptr;
};

}  // namespace pellux::modrinth::testing
