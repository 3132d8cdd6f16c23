#pragma once
// A fresh data folder and a fake services host (PELLUX_SERVICES_URL) per test, with a catalog
// route answering from the keys each request carries.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "storage/store_fixture.hpp"
#include "support/fixture_server.hpp"

namespace pellux::testing {

using Keys = std::vector<std::string>;

// A catalog profile with the fields the reader requires.
inline nlohmann::json profile_json(const std::string& id, const std::string& pack_version = "1.0") {
  return {{"id", id},
          {"name", "Profil " + id},
          {"description", "Serveur " + id},
          {"minecraftVersion", "1.20.1"},
          {"loader", {{"type", "fabric"}, {"version", "0.15.0"}}},
          {"pack", {{"version", pack_version}}}};
}

inline nlohmann::json catalog_json(std::vector<nlohmann::json> servers) {
  return {{"version", 2}, {"updatedAt", nullptr}, {"servers", std::move(servers)}};
}

class CatalogTest : public StoreTest {
 protected:
  std::filesystem::path keys_file() const { return dir() / "server-access-keys.json"; }
  void store_keys(const std::string& json_text) { write_file(keys_file(), json_text); }

  // The catalog route: `reply` builds the body from the keys of each request.
  void serve_catalog(std::function<nlohmann::json(const Keys&)> reply) {
    server.route("POST", "/api/catalog.php", [reply](const LoggedRequest& request) {
      auto body = nlohmann::json::parse(request.body, nullptr, false);
      Keys keys = body.is_object() ? body.value("keys", Keys{}) : Keys{};
      return Reply::json(reply(keys));
    });
  }
  void serve_catalog(Reply reply) { server.route("POST", "/api/catalog.php", std::move(reply)); }

  std::vector<LoggedRequest> catalog_requests() const {
    std::vector<LoggedRequest> requests;
    for (LoggedRequest& r : server.log()) {
      if (r.path == "/api/catalog.php") requests.push_back(std::move(r));
    }
    return requests;
  }

  FixtureServer server;
  ScopedServiceUrl services{net::Service::Services, server.base_url()};
};

}  // namespace pellux::testing
