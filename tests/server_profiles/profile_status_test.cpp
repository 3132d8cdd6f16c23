// The profile status against the catalog, and the profile folder command's opener hand-off.
#include <string>
#include <vector>

#include "catalog_fixture.hpp"
#include "platform/opener.hpp"
#include "records/server_status.hpp"
#include "server_profiles/profile_status.hpp"
#include "storage/instance_store.hpp"

namespace pellux::server_profiles {
namespace {

using pellux::testing::catalog_json;
using pellux::testing::Keys;
using pellux::testing::profile_json;

// Each test here swaps in a URI launcher that records what it is asked to open, so no real opener
// runs and the folder command's hand-off can be checked.
class ProfileStatus : public pellux::testing::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    platform::set_uri_launcher([this](const std::string& uri) -> Status {
      opened.push_back(uri);
      // A non-empty `opener_text` makes the launcher fail with exactly that text; the folder tests
      // check that this text reaches the caller unchanged.
      if (!opener_text.empty()) return fail(opener_text);
      return {};
    });
  }
  void TearDown() override {
    // The launcher lambda captures `this`, so it is cleared here before the fixture goes away.
    platform::set_uri_launcher(nullptr);
    CatalogTest::TearDown();
  }

  // An instance bound to `survie` (or to nothing).
  void bind(const std::string& id, std::optional<std::string> synced_version,
            std::optional<std::string> profile = "survie", std::string updated_at = "2025-01-01T00:00:00+00:00") {
    records::MinecraftInstance i;
    i.id = id;
    i.name = id;
    i.minecraftVersion = "1.20.1";
    // Both timestamps take `updated_at`, so the order of these values alone decides which bound
    // instance counts as the newest.
    i.createdAt = updated_at;
    i.updatedAt = updated_at;
    i.sourceProfileId = std::move(profile);
    i.sourceProfileVersion = std::move(synced_version);
    ASSERT_TRUE(storage::save_instance(i).ok());
  }

  // Every URI given to the launcher, in call order, including the ones whose launch then failed.
  std::vector<std::string> opened;
  std::string opener_text;
};

TEST_F(ProfileStatus, InstalledVersionAgainstTheCatalog) {
  struct Case {
    const char* what;
    // An empty outer optional means no instance is bound. An empty inner optional means the
    // instance is bound but its synced version is null, as in the "never synced" case.
    std::optional<std::optional<std::string>> synced;  // none: not installed
    const char* latest;
    const char* json;
  } cases[] = {
      {"not installed", std::nullopt, "1.4.0",
       R"({"installed":false,"instanceId":null,"installedVersion":null,"latestVersion":"1.4.0","updateAvailable":true})"},
      {"same version", std::optional<std::string>("1.0"), "1.0",
       R"({"installed":true,"instanceId":"i1","installedVersion":"1.0","latestVersion":"1.0","updateAvailable":false})"},
      {"newer", std::optional<std::string>("1.0"), "1.1",
       R"({"installed":true,"instanceId":"i1","installedVersion":"1.0","latestVersion":"1.1","updateAvailable":true})"},
      {"never synced", std::optional<std::string>(), "1.0",
       R"({"installed":true,"instanceId":"i1","installedVersion":null,"latestVersion":"1.0","updateAvailable":true})"},
      {"trailing blank", std::optional<std::string>("1.0"), "1.0 ",
       R"({"installed":true,"instanceId":"i1","installedVersion":"1.0","latestVersion":"1.0 ","updateAvailable":true})"},
  };
  for (const Case& c : cases) {
    // Each case starts with no instances on disk, so only the case's own `bind` decides what is
    // installed.
    std::filesystem::remove_all(home.launcher_dir() / "instances");
    if (c.synced) bind("i1", *c.synced);
    std::string latest = c.latest;
    serve_catalog([latest](const Keys&) { return catalog_json({profile_json("survie", latest)}); });
    auto status = get_server_profile_status_body("survie");
    ASSERT_TRUE(status.ok()) << c.what << ": " << status.error();
    // The "trailing blank" case shows that versions are compared as exact strings: "1.0" against
    // "1.0 " still reports an update.
    EXPECT_EQ(records::to_compact(*status), c.json) << c.what;
  }
}

TEST_F(ProfileStatus, TheNewestBoundInstanceAnswers) {
  bind("old", "1.0", "survie", "2025-01-01T00:00:00+00:00");
  // "new" has the later `updatedAt` but the lower version, so it answers with 0.9 against 1.0 and
  // `updateAvailable` is true. The folder opened is also its folder.
  bind("new", "0.9", "survie", "2025-02-01T00:00:00+00:00");
  serve_catalog([](const Keys&) { return catalog_json({profile_json("survie", "1.0")}); });
  auto status = get_server_profile_status_body("survie");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->instanceId, "new");
  EXPECT_TRUE(status->updateAvailable);
  ASSERT_TRUE(open_server_profile_folder_body("survie", platform::open_path).ok());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "file://" + (home.launcher_dir() / "instances" / "new" / "minecraft").string());
}

TEST_F(ProfileStatus, AProfileGoneFromTheCatalogNeedsAKeyEvenWhenInstalled) {
  bind("i1", "1.0");
  // The catalog lists only "autre", so both commands fail with the key message although "i1" is
  // bound, and the launcher is never reached.
  serve_catalog([](const Keys&) { return catalog_json({profile_json("autre")}); });
  auto status = get_server_profile_status_body("survie");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Ce profil nécessite une clé d'accès valide.");
  auto folder = open_server_profile_folder_body("survie", platform::open_path);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Ce profil nécessite une clé d'accès valide.");
  EXPECT_TRUE(opened.empty());
}

TEST_F(ProfileStatus, TheFolderCommandNeedsAnInstalledCopyAndPassesTheOpenersText) {
  serve_catalog([](const Keys&) { return catalog_json({profile_json("survie")}); });
  // An instance bound to no profile does not count as an installed copy of "survie".
  bind("mine", std::nullopt, std::nullopt);
  auto missing = open_server_profile_folder_body("survie", platform::open_path);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Profil non installé.");
  EXPECT_TRUE(opened.empty());

  // The game folder is handed over as it is, never created here.
  bind("i1", "1.0");
  std::filesystem::path game = home.launcher_dir() / "instances" / "i1" / "minecraft";
  opener_text = "Error when getting information for file “" + game.string() + "”: No such file or directory";
  auto failed = open_server_profile_folder_body("survie", platform::open_path);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), opener_text);
  // The path is passed on even though it does not exist; the opener's failure comes back as the
  // error, and nothing creates the folder.
  EXPECT_FALSE(std::filesystem::exists(game));
}

}  // namespace
}  // namespace pellux::server_profiles
