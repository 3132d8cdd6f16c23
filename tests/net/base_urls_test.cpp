/*
 * Checks the service address table. Each test must start with every service pointed at the kit's
 * closed local port. Each row's variable name and default address must follow the shared pattern.
 * Overrides must lose their trailing slashes.
 */
#include <gtest/gtest.h>

#include <set>

#include "net/base_urls.hpp"
#include "support/fixture_server.hpp"

namespace pellux::testing {
namespace {

TEST(BaseUrls, EveryTestStartsAtAClosedPort) {
  std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
  for (const net::ServiceRow& row : net::service_rows()) EXPECT_EQ(net::base_url(row.service), closed) << row.env_name;
}

// For each row the name is unique, starts with PELLUX_ and ends with _URL. The default is https,
// service_row returns that same row object, and both an unset and an empty variable give the
// default.
TEST(BaseUrls, DefaultsOverridesAndTrailingSlashes) {
  std::set<std::string_view> names;
  for (const net::ServiceRow& row : net::service_rows()) {
    SCOPED_TRACE(row.env_name);
    EXPECT_TRUE(names.insert(row.env_name).second);
    EXPECT_EQ(row.env_name.substr(0, 7), "PELLUX_");
    EXPECT_EQ(row.env_name.substr(row.env_name.size() - 4), "_URL");
    EXPECT_EQ(row.default_url.substr(0, 8), "https://");
    EXPECT_EQ(&net::service_row(row.service), &row);
    {
      ScopedEnv unset(std::string(row.env_name), std::nullopt);
      EXPECT_EQ(net::base_url(row.service), row.default_url);
    }
    {
      ScopedEnv empty(std::string(row.env_name), "");
      EXPECT_EQ(net::base_url(row.service), row.default_url);
    }
  }
  EXPECT_EQ(names.size(), 16u);
  ScopedServiceUrl meta(net::Service::MojangMeta, "http://127.0.0.1:9/base//");
  // Trailing slashes of an override are stripped, even doubled ones, and service_url appends the
  // path to the result.
  EXPECT_EQ(net::base_url(net::Service::MojangMeta), "http://127.0.0.1:9/base");
  EXPECT_EQ(net::service_url(net::Service::MojangMeta, "/mc/game/version_manifest_v2.json"),
            "http://127.0.0.1:9/base/mc/game/version_manifest_v2.json");
  ScopedEnv unset("PELLUX_MOJANG_ASSETS_URL", std::nullopt);
  EXPECT_EQ(net::base_url(net::Service::MojangAssets), "https://resources.download.minecraft.net");
}

}  // namespace
}  // namespace pellux::testing
