// The managed instance of a profile: lookup, creation, the profile written onto it and the marker.
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "records/codec.hpp"
#include "server_profiles/binding.hpp"
#include "storage/instance_store.hpp"
#include "storage/store_fixture.hpp"

namespace pellux::server_profiles {
namespace {

using pellux::testing::read_file;
using pellux::testing::write_file;

namespace fs = std::filesystem;
using records::MinecraftInstance;

// Every field the binding copies is set. The name's trailing space is kept when written onto an
// existing instance but trimmed when the store creates a new one.
records::ServerProfile survie() {
  records::ServerProfile p;
  p.id = "survie";
  p.name = "Survie ";
  p.description = "d";
  p.minecraftVersion = "1.20.1";
  p.loader = {records::LoaderType::Fabric, "0.15.0"};
  p.server = records::ServerEndpoint{"play.test", 25570};
  p.pack.version = "1.4.0";
  return p;
}

// A player's instance, with every field set, bound to `survie` by an older sync.
MinecraftInstance stored_instance(const std::string& id, const std::string& updated_at) {
  // Every field differs from survie(), so the tests can tell which fields a sync overwrites and
  // which it keeps.
  MinecraftInstance i;
  i.id = id;
  i.name = "Mon instance";
  i.minecraftVersion = "1.19.2";
  i.loader = records::LoaderType::Forge;
  i.loaderVersion = "43.0.0";
  i.createdAt = "2024-01-01T00:00:00+00:00";
  i.updatedAt = updated_at;
  i.sourceProfileId = "survie";
  i.sourceProfileVersion = "0.9";
  i.serverHost = "old.test";
  i.serverPort = 1234;
  i.memoryMinMb = 1024;
  i.memoryMaxMb = 4096;
  i.autoConnect = true;
  i.preservePersonalFiles = false;
  i.playTimeSeconds = 3600;
  i.customIcon = "data:image/png;base64,AA==";
  i.pinned = true;
  i.customDescription = "desc";
  i.customBanner = "data:image/png;base64,AB==";
  i.customAccent = "#112233";
  return i;
}

class Binding : public pellux::testing::StoreTest {
 protected:
  // The folder the store keeps an instance in. Tests read the marker from it and delete it to make
  // the instance disappear.
  fs::path instance_folder(const std::string& id) const { return dir() / "instances" / id; }
};

TEST_F(Binding, TheProfileOverwritesOnlyItsOwnFields) {
  // Each case shapes the profile and gives the instance fields that depend on it. With
  // record_version false, sourceProfileVersion keeps the stored 0.9 while the other profile fields
  // still change. All remaining fields must come through unchanged.
  struct Case {
    const char* what;
    std::function<void(records::ServerProfile&)> shape;
    bool record_version;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::optional<std::string> loader_version;
    std::optional<std::string> source_version;
  } cases[] = {
      {"full", [](records::ServerProfile&) {}, true, "play.test", 25570, "0.15.0", "1.4.0"},
      {"no server", [](records::ServerProfile& p) { p.server.reset(); }, true, std::nullopt, std::nullopt,
       "0.15.0", "1.4.0"},
      {"host without port", [](records::ServerProfile& p) { p.server->port.reset(); }, true, "play.test",
       std::nullopt, "0.15.0", "1.4.0"},
      {"no loader version", [](records::ServerProfile& p) { p.loader.version.reset(); }, true, "play.test", 25570,
       std::nullopt, "1.4.0"},
      {"flag false", [](records::ServerProfile&) {}, false, "play.test", 25570, "0.15.0", "0.9"},
  };
  for (const Case& c : cases) {
    // Saved again each round so each case starts from the same stored instance, not the previous
    // case's result.
    const MinecraftInstance before = stored_instance("i1", "2024-01-02T00:00:00+00:00");
    ASSERT_TRUE(storage::save_instance(before).ok());
    records::ServerProfile profile = survie();
    c.shape(profile);

    auto saved = write_server_profile_marker(before, profile, c.record_version);
    ASSERT_TRUE(saved.ok()) << c.what << ": " << saved.error();
    MinecraftInstance expected = before;
    expected.name = "Survie ";
    expected.minecraftVersion = "1.20.1";
    expected.loader = records::LoaderType::Fabric;
    expected.loaderVersion = c.loader_version;
    expected.sourceProfileVersion = c.source_version;
    expected.serverHost = c.host;
    expected.serverPort = c.port;
    // updatedAt is stamped by the write, so it is copied from the result and only checked to have
    // changed.
    expected.updatedAt = saved->updatedAt;
    EXPECT_EQ(*saved, expected) << c.what;
    EXPECT_NE(saved->updatedAt, before.updatedAt) << c.what;
    EXPECT_EQ(storage::get_instance("i1").value(), expected) << c.what;
  }
}

TEST_F(Binding, TheMarkerIsWrittenExactly) {
  ASSERT_TRUE(storage::save_instance(stored_instance("i1", "2024-01-02T00:00:00+00:00")).ok());
  // The passed copy's updatedAt differs from the stored one, and the write still succeeds.
  ASSERT_TRUE(write_server_profile_marker(stored_instance("i1", ""), survie(), true).ok());
  std::string marker = read_file(instance_folder("i1") / "server-profile.json");
  std::smatch m;
  // The marker is two-space indented JSON with keys in exactly this order. packVersion is taken
  // from the profile's pack version.
  ASSERT_TRUE(std::regex_match(marker, m,
                               std::regex("\\{\n  \"profileId\": \"survie\",\n  \"profileName\": \"Survie \",\n"
                                          "  \"packVersion\": \"1\\.4\\.0\",\n  \"lastSyncAt\": \"([^\"]*)\"\n\\}")))
      << marker;
  // lastSyncAt is a UTC time ending in +00:00, with no fraction or with 3, 6 or 9 fractional
  // digits.
  EXPECT_TRUE(std::regex_match(m[1].str(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << m[1];
}

TEST_F(Binding, PlayTimeAddedBetweenTheTwoMarkerCallsSurvives) {
  auto created = create_instance_for_profile(survie());
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->sourceProfileId, "survie");
  EXPECT_EQ(created->name, "Survie");  // the store trims a new instance's name
  EXPECT_EQ(created->loaderVersion, "0.15.0");
  EXPECT_EQ(storage::get_instance(created->id).value(), *created);

  // A snapshot taken before play time changes; both marker calls receive this stale copy.
  const MinecraftInstance sync_copy = *created;
  ASSERT_TRUE(write_server_profile_marker(sync_copy, survie(), false).ok());
  // Play time changes in the store between the two marker calls.
  ASSERT_TRUE(storage::update_instance(created->id, [](MinecraftInstance& i) -> Status {
                i.playTimeSeconds += 120;
                return {};
              }).ok());
  auto done = write_server_profile_marker(sync_copy, survie(), true);
  ASSERT_TRUE(done.ok()) << done.error();
  // The second call was given the stale copy, yet the result keeps the 120 seconds. The stored
  // instance is updated, and only the profile fields are taken from the call.
  EXPECT_EQ(done->playTimeSeconds, 120u);
  EXPECT_EQ(done->sourceProfileVersion, "1.4.0");
  EXPECT_EQ(storage::get_instance(created->id)->playTimeSeconds, 120u);
}

TEST_F(Binding, AnInstanceDeletedMeanwhileIsNotRecreated) {
  ASSERT_TRUE(storage::save_instance(stored_instance("i1", "2024-01-02T00:00:00+00:00")).ok());
  // Removing the folder removes the instance from the store.
  fs::remove_all(instance_folder("i1"));
  auto saved = write_server_profile_marker(stored_instance("i1", ""), survie(), true);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Instance introuvable.");
  // The write is refused rather than recreating the instance, so no folder is left behind.
  EXPECT_FALSE(fs::exists(instance_folder("i1")));
}

TEST_F(Binding, TheNewestReadableBoundInstanceIsTheManagedOne) {
  auto none = find_instance_for_profile("survie");
  ASSERT_TRUE(none.ok()) << none.error();
  // No bound instance at all is a success with an empty optional, not an error.
  EXPECT_FALSE(none->has_value());

  MinecraftInstance own = stored_instance("own", "2025-09-01T00:00:00+00:00");
  own.sourceProfileId.reset();
  MinecraftInstance other = stored_instance("other", "2025-08-01T00:00:00+00:00");
  other.sourceProfileId = "creatif";
  // old and new are bound to survie, own is unbound, other is bound elsewhere, and broken is the
  // newest survie-bound one.
  for (const MinecraftInstance& i : {stored_instance("old", "2025-01-01T00:00:00+00:00"),
                                     stored_instance("new", "2025-03-01T00:00:00+00:00"), own, other,
                                     stored_instance("broken", "2025-06-01T00:00:00+00:00")}) {
    ASSERT_TRUE(storage::save_instance(i).ok());
  }
  // Cutting instance.json to a lone brace makes broken unreadable.
  std::ofstream(instance_folder("broken") / "instance.json", std::ios::trunc) << "{";

  auto found = find_instance_for_profile("survie");
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  // The unreadable instance is skipped rather than failing the lookup, so new wins over old by
  // updatedAt.
  EXPECT_EQ((*found)->id, "new");
  // Profile ids match case-sensitively.
  EXPECT_FALSE(find_instance_for_profile("Survie")->has_value());
}

}  // namespace
}  // namespace pellux::server_profiles
