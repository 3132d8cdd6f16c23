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

namespace pellux::testing {

std::string sha1_of(std::string_view bytes);

class SyncTest : public CatalogTest {
 protected:
  void SetUp() override;

  void serve_manifest(const nlohmann::json& manifest);
  // A pack file served at /files/{name}; its manifest entry with size and SHA-1.
  nlohmann::json serve_file(const std::string& path, const std::string& body, const std::string& name = "");

  // The instance bound to `survie`, as the catalog profile makes it.
  records::MinecraftInstance bound_instance();
  std::filesystem::path game(const records::MinecraftInstance& instance) const;

  jobs::Job job() { return jobs::Job(events.sink(), server_profiles::kProgressEvent); }
  std::vector<nlohmann::json> payloads();

  // Stands for the install job: one "done" event, and a count of its runs.
  server_profiles::InstallJob fake_install();

  Result<records::MinecraftInstance> sync(bool full = false);

  std::mutex mutex;
  nlohmann::json profile;
  EventRecorder events;
  int installs = 0;
};

}  // namespace pellux::testing
