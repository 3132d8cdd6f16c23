// Which stored loader profile an instance launches.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loader_instance.hpp"
#include "minecraft/loader_version_id.hpp"
#include "support/temp_data_home.hpp"

namespace pellux::minecraft {
namespace {

namespace fs = std::filesystem;
using pellux::testing::loader_instance;
using records::LoaderType;

// Digit runs compare as whole numbers, so 9 < 11 in the third part even though '1' sorts before
// '9' byte by byte. A name that is a prefix of a longer one sorts first. When two runs are equal
// in value, as 01 and 1, the raw bytes break the tie ('0' < '1'). Equal names are not less, which
// keeps the order strict.
TEST(VersionNameOrder, DigitRunsCompareAsNumbers) {
  EXPECT_TRUE(version_name_less("fabric-loader-0.15.9-1.20.1", "fabric-loader-0.15.11-1.20.1"));
  EXPECT_FALSE(version_name_less("fabric-loader-0.15.11-1.20.1", "fabric-loader-0.15.9-1.20.1"));
  EXPECT_TRUE(version_name_less("neoforge-21.1.9", "neoforge-21.1.10"));
  EXPECT_TRUE(version_name_less("1.20", "1.20.1"));
  EXPECT_TRUE(version_name_less("a-01", "a-1"));  // equal as numbers: the bytes decide
  EXPECT_FALSE(version_name_less("x", "x"));
}

class LoaderVersionId : public ::testing::Test {
 protected:
  // Profiles are looked up as folders under the minecraft/versions directory of the temporary
  // launcher data home.
  fs::path versions() const { return home_.launcher_dir() / "minecraft" / "versions"; }
  void folders(const std::vector<std::string>& names) {
    for (const auto& name : names) fs::create_directories(versions() / name);
  }
  testing::TempDataHome home_;
};

TEST_F(LoaderVersionId, VanillaNeedsNoDiskAndNothingInstalledIsReported) {
  // Vanilla resolves to the game version itself, with no folder created and the loader version it
  // carries ignored.
  auto vanilla = loader_version_id(loader_instance(LoaderType::Vanilla, "1.20.1", "0.15.0"));
  ASSERT_TRUE(vanilla.ok());
  EXPECT_EQ(*vanilla, "1.20.1");
  for (auto [loader, text] : {std::pair{LoaderType::Fabric, "fabric"}, {LoaderType::Quilt, "quilt"},
                              {LoaderType::Forge, "forge"}, {LoaderType::NeoForge, "neoforge"}}) {
    // Every other loader, facing an empty versions folder and no loader version, must fail with a
    // message that names its lowercase text.
    auto missing = loader_version_id(loader_instance(loader, "1.20.1", std::nullopt));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Profil " + std::string(text) + " introuvable. Réinstalle l'instance.");
  }
}

TEST_F(LoaderVersionId, ExactNameFirstThenTheGreatestAcceptedName) {
  // These are decoys: capitalised names, a NeoForge folder shaped like a Forge one, and a 20.10
  // line beside the 20.1 line. The cases below expect every one of them to lose.
  folders({"1.20.1", "1.21.1", "fabric-loader-0.15.9-1.20.1", "fabric-loader-0.15.11-1.20.1",
           "fabric-loader-0.16.9-1.21.1", "quilt-loader-0.26.0-1.20.1", "Quilt-Loader-0.9.0-1.20.1",
           "1.20.1-forge-47.2.0", "1.20.1-forge-47.10.0", "1.20.1-neoforge-47.1.99", "1.20.1-forge-NeoForge-x",
           "neoforge-20.1.5", "neoforge-20.1.40", "neoforge-21.1.248", "NeoForge-20.4.1", "neoforge-20.10.1"});
  // A file with an accepted name is no profile.
  std::ofstream(versions() / "fabric-loader-0.99.0-1.20.1") << "file";
  // A regular file and a link to a directory both carry names greater than every Fabric folder.
  // The cases still expect 0.15.11, so only real directories count as profiles.
  fs::create_directory_symlink(versions() / "1.20.1", versions() / "fabric-loader-0.98.0-1.20.1");
  struct Case {
    LoaderType loader;
    const char* game;
    std::optional<std::string> loader_version;
    const char* expected;
  } cases[] = {
      {LoaderType::Fabric, "1.20.1", "0.15.9", "fabric-loader-0.15.9-1.20.1"},  // exact, though not greatest
      {LoaderType::Fabric, "1.20.1", "0.1.0", "fabric-loader-0.15.11-1.20.1"},  // numeric order
      {LoaderType::Fabric, "1.20.1", std::nullopt, "fabric-loader-0.15.11-1.20.1"},
      {LoaderType::Quilt, "1.20.1", "0.9.0", "quilt-loader-0.26.0-1.20.1"},  // no exact name for Quilt
      {LoaderType::Forge, "1.20.1", "47.2.0", "1.20.1-forge-47.2.0"},
      {LoaderType::Forge, "1.20.1", "1.20.1-47.2.0", "1.20.1-forge-47.10.0"},  // never a NeoForge folder
      {LoaderType::NeoForge, "1.20.1", std::nullopt, "neoforge-20.1.40"},      // this game version's line only
      {LoaderType::NeoForge, "1.20.1", "21.1.248", "neoforge-21.1.248"},       // the exact name still first
      {LoaderType::NeoForge, "1.21.1", std::nullopt, "neoforge-21.1.248"},
  };
  for (const Case& c : cases) {
    auto id = loader_version_id(loader_instance(c.loader, c.game, c.loader_version));
    // The expected name is printed on failure, since the error text alone does not say which case
    // failed.
    ASSERT_TRUE(id.ok()) << c.expected << ": " << id.error();
    EXPECT_EQ(*id, c.expected);
  }
  // No prefix for a game version of another shape, and none of another line.
  for (const char* game : {"1.20", "24w14a", "1.19.2"}) {
    // These game versions find no NeoForge line: "1.20" has only two parts, "24w14a" has no
    // numeric parts, and "1.19.2" would select the 19.2 line, of which no folder exists.
    auto none = loader_version_id(loader_instance(LoaderType::NeoForge, game, std::nullopt));
    ASSERT_FALSE(none.ok()) << game;
    EXPECT_EQ(none.error(), "Profil neoforge introuvable. Réinstalle l'instance.");
  }
}

}  // namespace
}  // namespace pellux::minecraft
