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
nlohmann::json profile_json(const std::string& id, const std::string& pack_version = "1.0");

nlohmann::json catalog_json(std::vector<nlohmann::json> servers);

class CatalogTest : public StoreTest {
 protected:
  std::filesystem::path keys_file() const { return dir() / "server-access-keys.json"; }
  void store_keys(const std::string& json_text) { write_file(keys_file(), json_text); }

  // The catalog route: `reply` builds the body from the keys of each request.
  void serve_catalog(std::function<nlohmann::json(const Keys&)> reply);
  void serve_catalog(Reply reply);

  std::vector<LoggedRequest> catalog_requests() const;

  FixtureServer server;
  ScopedServiceUrl services{net::Service::Services, server.base_url()};
};

}  // namespace pellux::testing
