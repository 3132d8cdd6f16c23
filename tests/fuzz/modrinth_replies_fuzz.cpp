// Modrinth's replies as the explorer and the installs read them: a page of search hits, a
// project, a project's versions. The first byte picks the reply. Properties: what reads writes
// back to text that reads the same; a picked ".mrpack" file really ends so; the https test
// accepts only addresses the URL adapter reads with the scheme https.
//
// Speed: a reply that reads is written and read again, and its addresses go through libcurl's URL
// API, all under ASan; about 700 executions per second were measured with the machine fully
// loaded.
#include "fuzz_support.hpp"
#include "modrinth/client.hpp"
#include "modrinth/modpack_install.hpp"
#include "modrinth/pack_checks.hpp"
#include "net/url.hpp"
#include "round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux;
  using fuzz::require;
  if (size == 0) return 0;
  const std::string_view body = fuzz::text_of(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      if (modrinth::decode_reply<records::ModrinthSearchResult>(body)) {
        fuzz::read_checked<records::ModrinthSearchResult>(body, "search page round trip");
      }
      break;
    case 1:
      if (auto project = fuzz::read_checked<records::ProjectInfo>(body, "project round trip")) {
        if (project->icon_url && modrinth::is_https_url(*project->icon_url)) {
          auto url = net::parse_url(*project->icon_url);
          require(url.ok() && url->scheme == "https" && !url->host.empty(), "https test agrees with the URL adapter");
        }
      }
      break;
    default:
      if (auto versions = fuzz::read_checked<std::vector<records::VersionInfo>>(body, "versions round trip")) {
        for (const auto& version : *versions) {
          (void)modrinth::modpack_version_matches(std::nullopt, std::string("Fabric"), version);
          if (const auto* file = modrinth::find_mrpack_file(version.files)) {
            require(file->filename.ends_with(".mrpack"), "picked file is a .mrpack");
            if (modrinth::is_https_url(file->url)) {
              auto url = net::parse_url(file->url);
              require(url.ok() && url->scheme == "https" && !url->host.empty(), "https test agrees with the URL adapter");
            }
          }
        }
      }
      break;
  }
  return 0;
}
