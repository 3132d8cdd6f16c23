/*
 * Serves a rewritten copy of Mojang's metadata from one shared State, a manifest and a
 * path-to-body map under a mutex that the route handlers reach through their own shared_ptr. The
 * constructor redirects the metadata and asset services, rewrites the manifest and installs the
 * routes. add_real_version rewrites a version's downloads through rewrite_download, which
 * registers each synthetic body with add_body, then serves the asset index through add_index and
 * the version through serve_version. A body added at any time is served at once, since the
 * catch-all looks it up on each request.
 */
#include "support/mojang_fixture.hpp"

#include <utility>

#include "net/base_urls.hpp"
#include "support/real_fixtures.hpp"
#include "util/hash.hpp"

namespace pellux::testing {

MojangFixture::MojangFixture(FixtureServer& server)
    : server_(server),
      meta_(net::Service::MojangMeta, server.base_url()),
      assets_(net::Service::MojangAssets, server.url("/assets")),
      state_(std::make_shared<State>()) {
  // Every entry points here, so that no test can reach Mojang; unserved versions answer 404.
  state_->manifest = real_fixture("mojang-version_manifest_v2.json");
  for (auto& entry : state_->manifest["versions"]) {
    entry["url"] = server.url("/versions/" + entry["id"].get<std::string>() + ".json");
  }
  // Handlers capture this copy of the pointer rather than this, so the state lives as long as the
  // routes hold it.
  auto state = state_;
  // Later routes win: the manifest over the catch-all of bodies.
  server.route("GET", "/*", [state](const LoggedRequest& r) {
    std::lock_guard lock(state->mutex);
    auto it = state->bodies.find(r.path);
    return it == state->bodies.end() ? Reply::status_only(404, "no body") : Reply::bytes(it->second);
  });
  // Registered after the catch-all so it wins for the manifest path; it reads under the lock
  // because serve_version edits the manifest.
  server.route("GET", "/mc/game/version_manifest_v2.json", [state](const LoggedRequest&) {
    std::lock_guard lock(state->mutex);
    return Reply::json(state->manifest);
  });
}

std::string MojangFixture::sha1(std::string_view bytes) { return util::digest_hex(util::DigestKind::Sha1, bytes); }

nlohmann::json MojangFixture::add_real_version(const std::string& fixture, const std::string& index_fixture) {
  nlohmann::json version = real_fixture(fixture);
  rewrite_download(version["downloads"]["client"], "/client/" + version["id"].get<std::string>() + ".jar");
  for (auto& library : version["libraries"]) {
    // Libraries without a downloads block are skipped; each artifact and classifier gets its own
    // body under /libraries/ plus its path.
    if (!library.contains("downloads")) continue;
    auto& downloads = library["downloads"];
    if (downloads.contains("artifact")) rewrite_library(downloads["artifact"]);
    if (downloads.contains("classifiers")) {
      for (auto& [name, download] : downloads["classifiers"].items()) rewrite_library(download);
    }
  }
  // The synthetic hashes a, b and c are replaced by add_index with digests of generated bodies.
  nlohmann::json index = index_fixture.empty() ? nlohmann::json{{"objects",
                                                                 {{"icons/icon_16x16.png", {{"hash", "a"}, {"size", 1}}},
                                                                  {"minecraft/sounds.json", {{"hash", "b"}, {"size", 1}}},
                                                                  {"pack.mcmeta", {{"hash", "c"}, {"size", 1}}}}}}
                                               : real_fixture(index_fixture);
  version["assetIndex"]["url"] = add_index(std::move(index), version["assetIndex"]["id"].get<std::string>());
  serve_version(version["id"].get<std::string>(), version);
  return version;
}

void MojangFixture::serve_version(const std::string& id, const nlohmann::json& version) {
  const std::string path = "/versions/" + id + ".json";
  std::lock_guard lock(state_->mutex);
  state_->bodies[path] = version.dump();
  for (auto& entry : state_->manifest["versions"]) {
    // An existing entry keeps its place and fields; only its URL changes.
    if (entry["id"] == id) {
      entry["url"] = server_.url(path);
      return;
    }
  }
  state_->manifest["versions"].push_back(
      {{"id", id}, {"type", "release"}, {"releaseTime", "2026-01-01T00:00:00+00:00"}, {"url", server_.url(path)}});
}

std::string MojangFixture::add_index(nlohmann::json index, const std::string& id) {
  for (auto& [name, object] : index["objects"].items()) {
    // Objects without a string hash keep it and get no body. For hash "a" the body is "asset a",
    // so size becomes 7 and the body is served at /assets/, the digest's first two characters,
    // then the digest.
    if (!object["hash"].is_string()) continue;
    std::string body = "asset " + object["hash"].get<std::string>();
    std::string hash = sha1(body);
    object["hash"] = hash;
    object["size"] = body.size();
    add_body("/assets/" + hash.substr(0, 2) + "/" + hash, std::move(body));
  }
  const std::string path = "/indexes/" + id + ".json";
  add_body(path, index.dump());
  // Stored outside the state lock; served_index reads this copy.
  served_indexes_[id] = std::move(index);
  return server_.url(path);
}

void MojangFixture::add_body(const std::string& path, std::string body) {
  std::lock_guard lock(state_->mutex);
  state_->bodies[path] = std::move(body);
}

std::string MojangFixture::body(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->bodies.find(path);
  // An unknown path yields an empty string, the same as an empty body.
  return it == state_->bodies.end() ? std::string() : it->second;
}

void MojangFixture::rewrite_download(nlohmann::json& download, const std::string& path) {
  std::string body = "body of " + path;
  download["url"] = server_.url(path);
  download["sha1"] = sha1(body);
  download["size"] = body.size();
  add_body(path, std::move(body));
}

void MojangFixture::rewrite_library(nlohmann::json& download) {
  rewrite_download(download, "/libraries/" + download["path"].get<std::string>());
}

}  // namespace pellux::testing
