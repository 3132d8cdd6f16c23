#pragma once
// Mojang on a fixture server: the real manifest with every entry pointing at the server, and real
// version files and asset indexes whose download URLs point at the server and whose digests are
// rewritten over small synthetic bodies, so an install runs end to end on real document shapes
// without real game files.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/fixture_server.hpp"

namespace pellux::testing {

class MojangFixture {
 public:
  // Points Mojang's metadata and asset hosts at `server` for the fixture's life.
  explicit MojangFixture(FixtureServer& server);

  static std::string sha1(std::string_view bytes);

  // A real version file (fixture name) with its client, library and natives downloads and its asset
  // index rewritten to this server; `index_fixture` names the real asset index to serve, else a
  // small synthetic one is served. Returns the version file as served.
  nlohmann::json add_real_version(const std::string& fixture, const std::string& index_fixture = "");

  // Serves `version` (as it is) under the manifest entry `id`, added as a release when missing.
  void serve_version(const std::string& id, const nlohmann::json& version);

  // Serves an asset index with every object's hash rewritten over a synthetic body (equal hashes
  // stay equal); returns its URL. The index as served is kept under its id.
  std::string add_index(nlohmann::json index, const std::string& id);

  const nlohmann::json& served_index(const std::string& id) const { return served_indexes_.at(id); }

  void add_body(const std::string& path, std::string body);
  std::string body(const std::string& path) const;

 private:
  struct State {
    std::mutex mutex;
    nlohmann::json manifest;
    std::map<std::string, std::string> bodies;  // by request path
  };

  void rewrite_download(nlohmann::json& download, const std::string& path);
  void rewrite_library(nlohmann::json& download);

  FixtureServer& server_;
  ScopedServiceUrl meta_;
  ScopedServiceUrl assets_;
  std::shared_ptr<State> state_;
  std::map<std::string, nlohmann::json> served_indexes_;
};

}  // namespace pellux::testing
