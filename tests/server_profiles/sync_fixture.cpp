/*
 * SyncTest builds on CatalogTest: SetUp fills the `survie` profile JSON and serves a catalog built
 * from it. The catalog handler rereads `profile` under `mutex` on each request, so changes made in
 * a test show in later answers. serve_manifest and serve_file route pack content on the same fake
 * server. sync runs the real profile sync with fake_install, which counts runs in `installs`.
 * payloads checks that every recorded event is a progress event.
 */
#include "sync_fixture.hpp"

#include <utility>

#include "records/codec.hpp"
#include "util/hash.hpp"

namespace pellux::testing {

std::string sha1_of(std::string_view bytes) { return util::digest_hex(util::DigestKind::Sha1, bytes); }

void SyncTest::SetUp() {
  CatalogTest::SetUp();
  profile = profile_json("survie", "1.4.0");
  profile["name"] = "Survie";
  profile["minecraftVersion"] = "1.20.1";
  profile["loader"] = {{"type", "vanilla"}};
  profile["allowExtraMods"] = false;
  profile["pack"]["manifest"] = "/packs/survie.json";
  serve_catalog([this](const Keys&) {
    std::lock_guard lock(mutex);
    return catalog_json({profile});
  });
}

void SyncTest::serve_manifest(const nlohmann::json& manifest) {
  server.route("GET", "/packs/survie.json", Reply::json(manifest));
}

nlohmann::json SyncTest::serve_file(const std::string& path, const std::string& body, const std::string& name) {
  // For example, serve_file("mods/a.jar", "abc") serves /files/mods/a.jar, and the returned entry
  // carries its URL, size 3 and the SHA-1 of "abc".
  std::string served = "/files/" + (name.empty() ? path : name);
  server.route("GET", served, Reply::bytes(body));
  return {{"path", path}, {"url", server.url(served)}, {"size", body.size()}, {"sha1", sha1_of(body)}};
}

records::MinecraftInstance SyncTest::bound_instance() {
  auto made = records::from_tree<records::ServerProfile>(profile);
  auto instance = server_profiles::create_instance_for_profile(made.value());
  EXPECT_TRUE(instance.ok());
  return instance.value();
}

std::filesystem::path SyncTest::game(const records::MinecraftInstance& instance) const {
  return storage::instance_game_dir(instance.id).value();
}

std::vector<nlohmann::json> SyncTest::payloads() {
  std::vector<nlohmann::json> out;
  for (auto& event : events.events()) {
    EXPECT_EQ(event.name, "servers:progress");
    out.push_back(std::move(event.payload));
  }
  return out;
}

server_profiles::InstallJob SyncTest::fake_install() {
  // Stands in for installation: one "done" progress event at 1 of 1, then success.
  return [this](const jobs::Job& to, const records::MinecraftInstance&) -> Status {
    ++installs;
    to.progress({"done", 1, 1, "Instance prête."});
    return {};
  };
}

Result<records::MinecraftInstance> SyncTest::sync(bool full) {
  return server_profiles::run_server_profile_sync(job(), "survie", full, fake_install());
}

}  // namespace pellux::testing
