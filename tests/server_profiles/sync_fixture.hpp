#pragma once
// A fake services host listing the profile `survie` (pack 1.4.0) whose manifest and pack files
// the test serves, an instance bound to it, and the events a sync sends.
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog_fixture.hpp"
#include "jobs/job.hpp"
#include "records/server_profile.hpp"
#include "server_profiles/binding.hpp"
#include "server_profiles/sync.hpp"
#include "storage/instance_store.hpp"
#include "support/event_recorder.hpp"
#include "support/files.hpp"
#include "util/hash.hpp"

namespace pellux::testing {

inline std::string sha1_of(std::string_view bytes) { return util::digest_hex(util::DigestKind::Sha1, bytes); }

class SyncTest : public CatalogTest {
 protected:
  void SetUp() override {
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

  void serve_manifest(const nlohmann::json& manifest) { server.route("GET", "/packs/survie.json", Reply::json(manifest)); }
  // A pack file served at /files/{name}; its manifest entry with size and SHA-1.
  nlohmann::json serve_file(const std::string& path, const std::string& body, const std::string& name = "") {
    std::string served = "/files/" + (name.empty() ? path : name);
    server.route("GET", served, Reply::bytes(body));
    return {{"path", path}, {"url", server.url(served)}, {"size", body.size()}, {"sha1", sha1_of(body)}};
  }

  // The instance bound to `survie`, as the catalog profile makes it.
  records::MinecraftInstance bound_instance() {
    auto made = records::from_tree<records::ServerProfile>(profile);
    auto instance = server_profiles::create_instance_for_profile(made.value());
    EXPECT_TRUE(instance.ok());
    return instance.value();
  }
  std::filesystem::path game(const records::MinecraftInstance& instance) const {
    return storage::instance_game_dir(instance.id).value();
  }

  jobs::Job job() { return jobs::Job(events.sink(), server_profiles::kProgressEvent); }
  std::vector<nlohmann::json> payloads() {
    std::vector<nlohmann::json> out;
    for (auto& event : events.events()) {
      EXPECT_EQ(event.name, "servers:progress");
      out.push_back(std::move(event.payload));
    }
    return out;
  }

  // Stands for the install job: one "done" event, and a count of its runs.
  server_profiles::InstallJob fake_install() {
    return [this](const jobs::Job& to, const records::MinecraftInstance&) -> Status {
      ++installs;
      to.progress({"done", 1, 1, "Instance prête."});
      return {};
    };
  }

  Result<records::MinecraftInstance> sync(bool full = false) {
    return server_profiles::run_server_profile_sync(job(), "survie", full, fake_install());
  }

  std::mutex mutex;
  nlohmann::json profile;
  EventRecorder events;
  int installs = 0;
};

}  // namespace pellux::testing
