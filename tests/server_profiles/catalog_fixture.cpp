/*
 * Builds catalog JSON for the tests and installs the fake catalog route on the fixture server. The
 * function form of serve_catalog parses each request body, takes its keys list and replies with
 * whatever the test builds from that list. catalog_requests then narrows the server log down to
 * catalog calls.
 */
#include "catalog_fixture.hpp"

#include <utility>

namespace pellux::testing {

nlohmann::json profile_json(const std::string& id, const std::string& pack_version) {
  return {{"id", id},
          {"name", "Profil " + id},
          {"description", "Serveur " + id},
          {"minecraftVersion", "1.20.1"},
          {"loader", {{"type", "fabric"}, {"version", "0.15.0"}}},
          {"pack", {{"version", pack_version}}}};
}

nlohmann::json catalog_json(std::vector<nlohmann::json> servers) {
  return {{"version", 2}, {"updatedAt", nullptr}, {"servers", std::move(servers)}};
}

void CatalogTest::serve_catalog(std::function<nlohmann::json(const Keys&)> reply) {
  // reply is captured by value, so the callable lives on in the route after serve_catalog returns.
  server.route("POST", "/api/catalog.php", [reply](const LoggedRequest& request) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    // With exceptions off, an unparseable body gives a discarded value. is_object fails on it, so
    // such a request counts as sending no keys.
    Keys keys = body.is_object() ? body.value("keys", Keys{}) : Keys{};
    return Reply::json(reply(keys));
  });
}

void CatalogTest::serve_catalog(Reply reply) { server.route("POST", "/api/catalog.php", std::move(reply)); }

std::vector<LoggedRequest> CatalogTest::catalog_requests() const {
  std::vector<LoggedRequest> requests;
  for (LoggedRequest& r : server.log()) {
    // Other paths are dropped, and catalog calls keep their logged order.
    if (r.path == "/api/catalog.php") requests.push_back(std::move(r));
  }
  return requests;
}

}  // namespace pellux::testing
