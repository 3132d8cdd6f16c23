// The manifest address and the pack path key.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "server_profiles/pack_paths.hpp"
#include "support/fixture_server.hpp"

namespace pellux::server_profiles {
namespace {

// Only the manifest differs between profiles; the id and pack version are fixed filler.
records::ServerProfile with_manifest(std::optional<std::string> manifest) {
  records::ServerProfile profile;
  profile.id = "p";
  profile.pack.version = "1";
  profile.pack.manifest = std::move(manifest);
  return profile;
}

// The table shows these rules. An absolute manifest address is kept, with its scheme and host
// lower-cased. Anything else resolves against the host root of the Services base, whatever path
// that base carries. Backslashes become slashes, and spaces in a relative address are
// percent-encoded. A base that does not parse fails only relative manifests. No manifest gives no
// address.
TEST(ResolveServicesUrl, AbsoluteAddressesStayAndOthersResolveAgainstTheServicesRoot) {
  struct Case {
    const char* base;
    std::optional<std::string> manifest;
    std::optional<std::string> resolved;
  } cases[] = {
      {"https://services.test", std::nullopt, std::nullopt},
      {"https://services.test", "https://cdn.test/a b/m.json", "https://cdn.test/a b/m.json"},
      {"https://services.test", "http://cdn.test/../m.json", "http://cdn.test/../m.json"},
      {"https://services.test", "HTTPS://CDN.Test/M.json", "https://cdn.test/M.json"},
      {"https://services.test", "packs/main/manifest.json", "https://services.test/packs/main/manifest.json"},
      {"https://services.test", "/packs/main/manifest.json", "https://services.test/packs/main/manifest.json"},
      {"https://services.test", "../manifest.json", "https://services.test/manifest.json"},
      {"https://services.test", "packs\\main\\m.json", "https://services.test/packs/main/m.json"},
      {"https://services.test", "//other.test/m.json", "https://other.test/m.json"},
      {"https://services.test", "//bad host/x", std::nullopt},
      {"https://services.test", "", "https://services.test/"},
      {"https://services.test", "packs/a b.json?v=1", "https://services.test/packs/a%20b.json?v=1"},
      // The root of the host, whatever path the override carries.
      {"https://services.test/api/v2/", "m.json", "https://services.test/m.json"},
      {"http://127.0.0.1:8080", "m.json", "http://127.0.0.1:8080/m.json"},
      {"http://[bad/", "m.json", std::nullopt},
      {"http://[bad/", "https://cdn.test/m.json", "https://cdn.test/m.json"},
  };
  for (const Case& c : cases) {
    // The Services base is overridden for this iteration only.
    pellux::testing::ScopedServiceUrl base(net::Service::Services, c.base);
    EXPECT_EQ(resolve_services_url(with_manifest(c.manifest)), c.resolved)
        << c.base << " + " << c.manifest.value_or("(none)");
  }
}

// The key turns backslashes into slashes and strips leading slashes, but keeps inner double
// slashes, "./" and "..". It lowercases fully by Unicode rules: "İ" gains a combining dot, and
// capital sigma's lower form depends on what follows it, as the two Greek rows show.
TEST(NormalizePackPath, BackslashesLeadingSlashesAndFullLowerCase) {
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"Mods\\Sodium.JAR", "mods/sodium.jar"},
      {"\\config\\a.txt", "config/a.txt"},
      {"///config//a.txt", "config//a.txt"},
      {"./mods/a.jar", "./mods/a.jar"},
      {"mods/a.jar", "mods/a.jar"},
      {"mods/../x/", "mods/../x/"},
      {"Ébauche.TXT", "ébauche.txt"},
      {"mods/ΟΔΟΣ", "mods/οδος"},
      {"mods/ΟΔΟΣ.TXT", "mods/οδοσ.txt"},
      {"İ", "i̇"},
      {"A B", "a b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_pack_path(c.path), c.key) << c.path;
}

}  // namespace
}  // namespace pellux::server_profiles
