// The instance store: listing order, lookups, creation, deletion and the edit rules.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/picture_heads.hpp"
#include "records/codec.hpp"
#include "records/instance.hpp"
#include "storage/data_folder.hpp"
#include "storage/instance_store.hpp"
#include "store_fixture.hpp"
#include "support/files.hpp"
#include "support/held_folder_lock.hpp"
#include "util/file_lock.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/tree.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using pellux::testing::StoreTest;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

// Exercises the instance store against a real temporary data folder. Tests either write
// instance.json records straight under instances/<folder> or go through the store, then check
// listing order, lookups, creation, start-up sweeping, deletion, folder holds and the edit rules.
// The InstanceStore fixture lays out the data folder before each test. PersonalProfile adds one
// instance, i1, with a server and auto-connect set. The two helpers build a record with a fixed
// creation time and a chosen updatedAt, and reduce a listing to its ids so order can be compared
// exactly.
records::MinecraftInstance instance(const std::string& id, const std::string& updated_at) {
  records::MinecraftInstance m;
  m.id = id;
  m.name = "Instance " + id;
  m.minecraftVersion = "1.20.1";
  m.loader = records::LoaderType::Fabric;
  m.createdAt = "2024-01-01T00:00:00+00:00";
  m.updatedAt = updated_at;
  return m;
}

// Keeps the listing's order, so comparing against an expected vector checks order as well as
// membership.
std::vector<std::string> ids_of(const std::vector<records::MinecraftInstance>& list) {
  std::vector<std::string> out;
  for (const auto& i : list) out.push_back(i.id);
  return out;
}

}  // namespace

class InstanceStore : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The layout creates the instances folder; tests that check it is empty afterwards, or write
    // under it, rely on this running first.
    ASSERT_TRUE(storage::ensure_data_layout().ok());
  }
  fs::path instances() const { return dir() / "instances"; }
  // Bypasses the store and always names the folder after m.id; tests that need a folder name
  // differing from the record's id write the file themselves.
  void put(const records::MinecraftInstance& m) {
    write_file(instances() / m.id / "instance.json", records::to_pretty(m));
  }
};

// updatedAt is compared as bytes, not as a time. "millis" and "plain" share a second, and the
// fraction puts millis first. The nanosecond "older" of 2023 still sorts last because its year
// bytes are lower.
TEST_F(InstanceStore, ListsNewestFirstByByteOrderAndKeepsListingOrderForTies) {
  put(instance("plain", "2024-03-01T10:00:00+00:00"));
  put(instance("millis", "2024-03-01T10:00:00.500+00:00"));  // '.' sorts after '+'
  put(instance("older", "2023-12-31T23:59:59.999999999+00:00"));
  put(instance("tie-1", "2024-02-01T00:00:00+00:00"));
  put(instance("tie-2", "2024-02-01T00:00:00+00:00"));
  // The two ties share an updatedAt, so their expected order is taken from directory_iterator
  // rather than from their names.
  std::vector<std::string> ties;
  for (const auto& e : fs::directory_iterator(instances())) {
    std::string n = e.path().filename().string();
    if (n.starts_with("tie")) ties.push_back(n);
  }
  auto list = storage::list_instances_body();
  ASSERT_TRUE(list.ok()) << list.error();
  // Worked order: millis (10:00:00.500), plain (10:00:00), the two ties (2024-02-01) in folder
  // order, then older (2023-12-31).
  std::vector<std::string> expected = {"millis", "plain", ties[0], ties[1], "older"};
  EXPECT_EQ(ids_of(*list), expected);
}

TEST_F(InstanceStore, UnreadableInstancesAreLeftOut) {
  put(instance("good", "2024-03-01T10:00:00+00:00"));
  fs::create_directories(instances() / "empty");
  write_file(instances() / "notjson" / "instance.json", "not json");
  // Parses as JSON but lacks the required fields, so the record is refused.
  write_file(instances() / "refused" / "instance.json", R"({"id":"refused","name":"x"})");
  // The name holds byte 0xFF, which is not valid UTF-8, so this record is refused although every
  // field is present.
  write_file(instances() / "badutf8" / "instance.json",
       "{\"id\":\"badutf8\",\"name\":\"\xFF\",\"minecraftVersion\":\"1\",\"loader\":\"vanilla\","
       "\"createdAt\":\"a\",\"updatedAt\":\"b\"}");
  // A plain file directly under instances/ is not an instance folder.
  write_file(instances() / "plain-file", "x");
  // A record whose id could not be its own folder name.
  auto escaping = instance("../outside", "2024-03-01T10:00:00+00:00");
  write_file(instances() / "escaping" / "instance.json", records::to_pretty(escaping));
  // A link to an instance folder elsewhere counts as no folder.
  auto away = instance("linked", "2024-03-01T10:00:00+00:00");
  write_file(home.root() / "elsewhere" / "instance.json", records::to_pretty(away));
  fs::create_directory_symlink(home.root() / "elsewhere", instances() / "linked");
  // A named pipe in place of the record would block a plain read forever.
  fs::create_directories(instances() / "fifo");
  ASSERT_EQ(::mkfifo((instances() / "fifo" / "instance.json").c_str(), 0600), 0);

  auto list = storage::list_instances_body();
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(ids_of(*list), std::vector<std::string>{"good"});
  // "../outside" is the id written inside the escaping record. A lookup by that id must fail, not
  // resolve to a path outside instances/.
  for (const char* id : {"empty", "notjson", "refused", "badutf8", "plain-file", "../outside", "linked", "fifo"}) {
    auto found = storage::get_instance(id);
    ASSERT_FALSE(found.ok()) << id;
    EXPECT_EQ(found.error(), "Instance introuvable.");
    EXPECT_EQ(found.kind(), ErrorKind::NotFound);
  }
  EXPECT_TRUE(storage::get_instance("good").ok());
  // Lookups are case-sensitive: "GOOD" does not find "good".
  EXPECT_FALSE(storage::get_instance("GOOD").ok());
}

// A library of some size is read side by side and lookups parse only the files that can name the id;
// neither may change which record a lookup answers: the newest of that id, in any folder.
TEST_F(InstanceStore, LookupTakesTheNewestRecordOfAnIdWhicheverFolderHoldsIt) {
  // Holds "i-%04d" for 0..1099: six characters plus the terminator.
  char id[16];
  for (int i = 0; i < 1100; ++i) {
    std::snprintf(id, sizeof id, "i-%04d", i);
    put(instance(id, "2024-01-01T00:00:00+00:00"));
  }
  // Writes a second record for an existing id into another folder, so one id appears in two
  // folders with different updatedAt values.
  auto copy = [&](const std::string& folder, const std::string& of, const std::string& updated_at,
                  const std::string& name, bool escape_id) {
    auto record = instance(of, updated_at);
    record.name = name;
    std::string text = records::to_pretty(record);
    // "\u0030" is "0": the same id, written with an escape.
    if (escape_id) text.replace(text.find("\"" + of + "\""), of.size() + 2, "\"i-\\u0030" + of.substr(3) + "\"");
    write_file(instances() / folder / "instance.json", text);
  };
  // Newer than the 2024-01-01 original, so lookups of i-0007 must answer this copy.
  copy("copy-newer", "i-0007", "2024-06-01T00:00:00+00:00", "newer copy", false);
  // Older than the original, so i-0008 must still answer the original record.
  copy("copy-older", "i-0008", "2023-06-01T00:00:00+00:00", "older copy", false);
  copy("copy-escaped", "i-0009", "2024-05-01T00:00:00+00:00", "escaped copy", true);

  struct Case {
    const char* id;
    const char* name;
  };
  // i-1099 is the last of the 1100 generated ids, so the whole library must be searched.
  for (const Case& c : {Case{"i-0007", "newer copy"}, Case{"i-0008", "Instance i-0008"},
                        Case{"i-0009", "escaped copy"}, Case{"i-1099", "Instance i-1099"}}) {
    auto found = storage::get_instance(c.id);
    ASSERT_TRUE(found.ok()) << c.id << ": " << found.error();
    EXPECT_EQ(found->name, c.name) << c.id;
  }
  // Ids run only to i-1099.
  EXPECT_EQ(storage::get_instance("i-1100").kind(), ErrorKind::NotFound);
  // The list holds every record, copies included, the lookups' answers first among equal ids.
  auto list = storage::list_instances_body();
  ASSERT_TRUE(list.ok()) << list.error();
  // 1100 generated records plus 3 copies; copies are listed alongside the originals, not merged.
  ASSERT_EQ(list->size(), 1103u);
  // Newest first: newer copy (2024-06), then escaped copy (2024-05), then the 1100 records of
  // 2024-01, and older copy (2023-06) last.
  EXPECT_EQ((*list)[0].name, "newer copy");
  EXPECT_EQ((*list)[1].name, "escaped copy");
  EXPECT_EQ(list->back().name, "older copy");
}

TEST_F(InstanceStore, CreateInstance) {
  records::CreateInstanceInput in;
  // The name is trimmed of ASCII spaces and of the trailing U+3000 ideographic space.
  in.name = "  Ma survie \u3000";
  in.minecraftVersion = " 1.20.1 ";
  in.loader = records::LoaderType::Quilt;
  in.loaderVersion = " 0.26.0 ";
  auto made = storage::create_instance_body(in);
  ASSERT_TRUE(made.ok()) << made.error();
  // The generated id has the version-4 UUID form: the third group starts with 4 and the fourth
  // with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(made->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(made->name, "Ma survie");
  EXPECT_EQ(made->minecraftVersion, "1.20.1");
  // A non-blank loader version is stored untrimmed, unlike name and minecraftVersion.
  EXPECT_EQ(made->loaderVersion, " 0.26.0 ");
  EXPECT_EQ(made->createdAt, made->updatedAt);
  EXPECT_TRUE(made->preservePersonalFiles);
  EXPECT_FALSE(made->autoConnect || made->pinned);
  // Creation makes each of these five game subfolders, all empty.
  for (const char* sub : {"mods", "config", "resourcepacks", "shaderpacks", "saves"}) {
    fs::path p = instances() / made->id / "minecraft" / sub;
    EXPECT_TRUE(fs::is_directory(p)) << sub;
    EXPECT_TRUE(fs::is_empty(p)) << sub;
  }
  std::string file = read_file(instances() / made->id / "instance.json");
  EXPECT_EQ(file, records::to_pretty(*made));
  // The file is exactly the pretty form of the returned record, with no trailing newline.
  EXPECT_NE(file.back(), '\n');
  auto found = storage::get_instance(made->id);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, *made);

  // A loader version of only whitespace is stored as absent rather than kept.
  in.loaderVersion = " \t ";
  auto blank_loader = storage::create_instance_body(in);
  ASSERT_TRUE(blank_loader.ok());
  EXPECT_EQ(blank_loader->loaderVersion, std::nullopt);
}

// A write stopped inside the new instance (a kill, a full disk) leaves no folder under an id.
TEST_F(InstanceStore, CreationStoppedBeforeItsFileLeavesNoInstanceFolder) {
  // The hook returns false only for the temporary whose name contains instance.json, so that
  // rename is stopped while other renames proceed.
  util::set_before_rename_hook(
      [](const fs::path& temp) { return temp.filename().string().find("instance.json") == std::string::npos; });
  records::CreateInstanceInput in;
  in.name = "Coupée";
  in.minecraftVersion = "1.20.1";
  in.loader = records::LoaderType::Vanilla;
  auto made = storage::create_instance_body(in);
  // Reset before any ASSERT can return early, so the hook cannot leak into later tests.
  util::set_before_rename_hook(nullptr);
  ASSERT_FALSE(made.ok());
  // No half-made folder is left under instances/ after the stopped creation.
  EXPECT_TRUE(fs::is_empty(instances()));
  auto listed = storage::list_instances_body();
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE(listed->empty());
}

// At start-up, what killed store writes left goes once stale: temporaries beside the store files,
// the game options and their backup, and half-made instance folders; a fresh one (another process writing now) and other names stay.
TEST_F(InstanceStore, StartUpSweepsStaleStoreTemporaries) {
  // A live instance whose folder and files must survive the sweep.
  const auto live = instance("c0ffee00-0000-4000-8000-000000000001", "2024-01-01T00:00:00+00:00");
  put(live);
  // A half-made instance folder: a dot, the id, ".tmp-" and twelve hex characters.
  const fs::path half_made = instances() / ".c0ffee00-0000-4000-8000-000000000002.tmp-0123456789ab";
  write_file(half_made / "minecraft" / "mods" / "x", "");
  const fs::path game = instances() / live.id / "minecraft";
  const std::vector<fs::path> stale = {dir() / ".settings.json.tmp-0123456789ab",
                                       instances() / live.id / ".instance.json.tmp-abcdef012345", half_made,
                                       game / ".options.txt.tmp-0123456789ab",
                                       game / ".options.txt.pellux-backup.tmp-abcdef012345"};
  // Kept for three reasons. The accounts temporary is never aged, so it stays fresh.
  // "pellux-Ab12Cd" is not the ".tmp-" form. "tmp-x" lacks the twelve-character suffix.
  const std::vector<fs::path> kept = {dir() / ".accounts.json.tmp-0123456789ab",  // fresh
                                      dir() / ".settings.json.pellux-Ab12Cd", dir() / ".settings.json.tmp-x"};
  for (const auto& path : stale) {
    // half_made already exists as a folder, so only the missing file paths are written.
    if (!fs::exists(path)) write_file(path, "{");
    // Aged one minute past kStaleTemporaryAge, so the sweep treats it as stale.
    pellux::testing::age_file(path, util::kStaleTemporaryAge + std::chrono::seconds(60));
  }
  for (const auto& path : kept) {
    write_file(path, "{");
    if (path.filename() != ".accounts.json.tmp-0123456789ab") {
      pellux::testing::age_file(path, util::kStaleTemporaryAge + std::chrono::seconds(60));
    }
  }
  // Before the sweep, the listing already ignores the dot-named half-made folder.
  EXPECT_EQ(ids_of(storage::list_instances_body().value()), std::vector<std::string>{live.id});

  storage::sweep_store_temporaries();
  for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(instances() / live.id / "instance.json"));
}

TEST_F(InstanceStore, CreateWithBlankNameMakesNothing) {
  records::CreateInstanceInput in;
  // Space, tab and U+00A0 no-break space all count as blank.
  in.name = " \t\u00A0";
  in.minecraftVersion = "1.20.1";
  in.loader = records::LoaderType::Vanilla;
  auto made = storage::create_instance_body(in);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "Le nom de l'instance est vide.");
  EXPECT_TRUE(fs::is_empty(instances()));
}

TEST_F(InstanceStore, DeleteRefusesIdsThatAreNoPlainFolderName) {
  put(instance("keep", "2024-03-01T10:00:00+00:00"));
  write_file(dir() / "settings-sentinel", "x");
  write_file(instances() / "a" / "b" / "inner", "x");
  // "keep\0x" is built with length 6, so the embedded NUL stays in the id. A lookup that stopped
  // at the NUL would delete "keep". "../instances" would name the instances folder itself.
  for (std::string id : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                         std::string("a\\b"), std::string("../instances"), std::string("keep\0x", 6),
                         std::string("/")}) {
    auto removed = storage::delete_instance_body(id);
    ASSERT_FALSE(removed.ok()) << id;
    EXPECT_EQ(removed.error(), "Instance introuvable.");
  }
  // None of the refused ids removed anything: the instance, the nested folder, the file beside
  // instances/ and settings.json all remain.
  EXPECT_TRUE(fs::exists(instances() / "keep" / "instance.json"));
  EXPECT_TRUE(fs::exists(instances() / "a" / "b" / "inner"));
  EXPECT_TRUE(fs::exists(dir() / "settings-sentinel"));
  EXPECT_TRUE(fs::exists(dir() / "settings.json"));
}

TEST_F(InstanceStore, DeleteRemovesOnlyTheInstanceFolder) {
  put(instance("gone", "2024-03-01T10:00:00+00:00"));
  write_file(instances() / "gone" / "minecraft" / "saves" / "w" / "level.dat", "x");
  write_file(home.root() / "outside" / "precious", "keep me");
  // Links to a folder outside the data folder, from inside the instance.
  fs::create_directory_symlink(home.root() / "outside", instances() / "gone" / "minecraft" / "link");
  fs::create_symlink(home.root() / "outside" / "precious", instances() / "gone" / "file-link");
  // An instance folder that is itself a link to the outside folder.
  fs::create_directory_symlink(home.root() / "outside", instances() / "linked-instance");

  // Each of the three returns true: a linked instance folder removes only the link, and an id with
  // no folder also succeeds.
  for (const char* id : {"gone", "linked-instance", "never-existed"}) {
    auto removed = storage::delete_instance_body(id);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_TRUE(*removed);
    // symlink_status is used so that a remaining link counts as existing, even a dangling one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(instances() / id)));
  }
  // Deletion did not follow any link into the outside folder.
  EXPECT_EQ(read_file(home.root() / "outside" / "precious"), "keep me");
  EXPECT_TRUE(fs::is_directory(instances()));
}

// A sync of the instance's profile holds its folder: the instance stays whole, and goes once the
// sync has ended.
TEST_F(InstanceStore, DeleteWaitsForTheSyncOfTheInstance) {
  put(instance("synced", "2024-03-01T10:00:00+00:00"));
  write_file(instances() / "synced" / "minecraft" / "options.txt", "fov:0.5\n");
  // The held lock stands for a profile sync owning the instance folder until release().
  pellux::testing::HeldFolderLock sync(instances() / "synced");
  auto refused = storage::delete_instance_body("synced");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Synchronisation du profil en cours : réessaie une fois qu’elle est terminée.");
  EXPECT_EQ(refused.kind(), ErrorKind::Locked);
  EXPECT_EQ(read_file(instances() / "synced" / "minecraft" / "options.txt"), "fov:0.5\n");
  std::vector<std::string> names;
  // Only "synced" remains, so a refused deletion leaves no moved or temporary folder behind.
  for (const auto& entry : fs::directory_iterator(instances())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"synced"});

  sync.release();
  // Once the lock is released, the same call succeeds.
  auto removed = storage::delete_instance_body("synced");
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_FALSE(fs::exists(instances() / "synced"));
}

// The hold of the writers: the instance's own folder, shared among writers, which a sync starting
// meanwhile finds taken.
TEST_F(InstanceStore, WritersHoldTheInstanceFolder) {
  put(instance("held", "2024-03-01T10:00:00+00:00"));
  {
    auto held = storage::hold_instance_files("held");
    ASSERT_TRUE(held.ok()) << held.error();
    // A second writer hold on the same instance succeeds while the first is held: writers share
    // the folder.
    auto second = storage::hold_instance_files("held");
    EXPECT_TRUE(second.ok()) << "two writers at once: " << (second.ok() ? "" : second.error());
    // The call itself succeeds; an empty optional means the folder was already taken.
    auto sync = util::try_lock_folder_across_processes(instances() / "held");
    ASSERT_TRUE(sync.ok()) << sync.error();
    EXPECT_FALSE(sync->has_value()) << "a sync took the folder from a writer";
  }
  auto sync = util::try_lock_folder_across_processes(instances() / "held");
  ASSERT_TRUE(sync.ok()) << sync.error();
  EXPECT_TRUE(sync->has_value());
  // Releases the sync lock before a writer hold is taken again.
  sync->reset();
  EXPECT_TRUE(storage::hold_instance_files("held").ok());
  // A missing folder and an id that is not a plain name are both refused.
  for (std::string id : {"never-existed", ".."}) {
    auto missing = storage::hold_instance_files(id);
    ASSERT_FALSE(missing.ok()) << id;
    EXPECT_EQ(missing.error(), "Instance introuvable.") << id;
  }
}

TEST_F(InstanceStore, GameFolderAndIdRule) {
  // The path is computed without the folder existing; "abc" was never created.
  auto game = storage::instance_game_dir("abc");
  ASSERT_TRUE(game.ok());
  EXPECT_EQ(*game, instances() / "abc" / "minecraft");
  for (std::string bad : {"", ".", "..", "a/b", "a\\b"}) {
    auto refused = storage::instance_game_dir(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error(), "Instance introuvable.");
  }
  // Saving refuses an id that is not a plain folder name, with the same message as a lookup.
  auto saved = storage::save_instance(instance("..", "x"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Instance introuvable.");
}

class PersonalProfile : public InstanceStore {
 protected:
  void SetUp() override {
    InstanceStore::SetUp();
    auto m = instance("i1", "2024-03-01T10:00:00+00:00");
    m.autoConnect = true;
    m.serverHost = "old.example";
    m.serverPort = 1234;
    put(m);
  }
  // A minimal input: only the id and pinned, so every other field takes its absent-input
  // behaviour.
  records::PersonalProfileInput input() {
    records::PersonalProfileInput in;
    in.id = "i1";
    in.pinned = true;
    return in;
  }
};

TEST_F(PersonalProfile, RefusalsWriteNothing) {
  std::string prefix = "data:image/png;base64,";
  struct Case {
    std::function<void(records::PersonalProfileInput&)> edit;
    std::string error;
  } cases[] = {
      {[&](auto& in) { in.banner = "data:image/gif;base64,AAAA"; },
       "Bannière invalide : PNG, JPG/JPEG ou WEBP uniquement."},
      {[&](auto& in) { in.banner = "DATA:image/png;base64,AAAA"; },
       "Bannière invalide : PNG, JPG/JPEG ou WEBP uniquement."},
      {[&](auto& in) { in.banner = prefix + std::string(8'500'000 - prefix.size() + 1, 'A'); },
       "Bannière trop lourde (maximum environ 6 Mo)."},
      {[&](auto& in) { in.banner = "data:image/gif;base64," + std::string(8'500'001, 'A'); },
       "Bannière invalide : PNG, JPG/JPEG ou WEBP uniquement."},
      {[&](auto& in) { in.banner = pellux::testing::png_head_data_url(16385, 16385); },
       "Image trop grande pour être affichée."},
      {[&](auto& in) { in.banner = pellux::testing::jpeg_head_data_url(8193, 16); },
       "Image trop grande pour être affichée."},
      {[&](auto& in) { in.accent = "#12ab9"; }, "Couleur invalide. Utilise un format #RRGGBB."},
      {[&](auto& in) { in.accent = "12ab9F0"; }, "Couleur invalide. Utilise un format #RRGGBB."},
      {[&](auto& in) { in.accent = "#12ab9G"; }, "Couleur invalide. Utilise un format #RRGGBB."},
      {[&](auto& in) { in.id = "missing"; }, "Instance introuvable."},
      {[&](auto& in) { in.id = "../i1"; }, "Instance introuvable."},
  };
  std::string before = read_file(instances() / "i1" / "instance.json");
  for (const auto& c : cases) {
    auto in = input();
    c.edit(in);
    auto got = storage::update_personal_profile_store(in);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
  }
  // No refusal changed a byte of the stored record.
  EXPECT_EQ(read_file(instances() / "i1" / "instance.json"), before);
}

TEST_F(PersonalProfile, ManagedInstanceIsRefusedEvenWhenValid) {
  auto m = instance("managed", "2024-03-01T10:00:00+00:00");
  // A non-empty sourceProfileId is enough for the edit to be refused, whatever the input.
  m.sourceProfileId = "hub-1";
  put(m);
  auto in = input();
  in.id = "managed";
  auto got = storage::update_personal_profile_store(in);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Ce profil est géré par Pellux Hub.");
}

TEST_F(PersonalProfile, FieldsAreSetAsTheRulesSay) {
  std::string prefix = "data:image/webp;base64,";
  auto in = input();
  // Total length 23 + (8,500,000 - 23) = 8,500,000, exactly at the limit and accepted.
  in.banner = prefix + std::string(8'500'000 - prefix.size(), 'A');  // exactly the limit
  in.accent = "#12ab9F";
  in.description = "  Salut  ";
  in.serverHost = "  play.example.org ";
  auto got = storage::update_personal_profile_store(in);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_TRUE(got->pinned);
  EXPECT_EQ(got->customDescription, "Salut");
  EXPECT_EQ(got->customBanner->size(), 8'500'000u);
  EXPECT_EQ(got->customAccent, "#12ab9F");
  EXPECT_EQ(got->serverHost, "play.example.org");
  // A host given without a port gets the default port 25565.
  EXPECT_EQ(got->serverPort, 25565);
  EXPECT_TRUE(got->autoConnect);  // no autoConnect given: unchanged
  // A profile edit refreshes updatedAt.
  EXPECT_NE(got->updatedAt, "2024-03-01T10:00:00+00:00");
  EXPECT_EQ(*storage::get_instance("i1"), *got);

  in = input();
  // A blank host clears both host and port, even though a port is given.
  in.serverHost = "   ";
  in.serverPort = 25570;
  // A blank description is stored as absent.
  in.description = " ";
  in.autoConnect = true;
  got = storage::update_personal_profile_store(in);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->serverHost, std::nullopt);
  EXPECT_EQ(got->serverPort, std::nullopt);
  EXPECT_EQ(got->customDescription, std::nullopt);
  EXPECT_EQ(got->customBanner, std::nullopt);  // absent input clears it
  EXPECT_FALSE(got->autoConnect);               // true without a host is stored false
}

TEST_F(InstanceStore, Preferences) {
  put(instance("p", "2024-03-01T10:00:00+00:00"));
  using U = std::optional<std::uint32_t>;
  struct Case {
    U min, max;
    std::string error;
  } cases[] = {
      {512, 512, ""},
      {U{}, U{}, ""},
      {511, 1024, "La RAM minimum doit être d'au moins 512 Mo."},
      {4096, 2048, "La RAM maximum doit être supérieure ou égale à la RAM minimum."},
      {U{}, 2048, "Définis les deux valeurs RAM ou laisse les deux en automatique."},
      {2048, U{}, "Définis les deux valeurs RAM ou laisse les deux en automatique."},
  };
  for (const auto& c : cases) {
    records::InstancePreferencesInput in;
    in.id = "p";
    in.memoryMinMb = c.min;
    in.memoryMaxMb = c.max;
    in.autoConnect = true;
    in.preservePersonalFiles = false;
    auto got = storage::update_instance_preferences_store(in);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(got->memoryMinMb, c.min);
      EXPECT_EQ(got->memoryMaxMb, c.max);
      EXPECT_TRUE(got->autoConnect);  // kept even without a server host
      EXPECT_FALSE(got->preservePersonalFiles);
      // Unlike a profile edit, a preferences edit keeps updatedAt unchanged.
      EXPECT_EQ(got->updatedAt, "2024-03-01T10:00:00+00:00");
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST_F(InstanceStore, ConcurrentUpdatesLoseNothing) {
  put(instance("busy", "2024-03-01T10:00:00+00:00"));
  constexpr int kRounds = 15;
  // Each call reads, modifies and writes; a lost update would show in the final sum.
  auto play = [] {
    for (int i = 0; i < kRounds; ++i) {
      auto r = storage::update_instance("busy", [](records::MinecraftInstance& m) -> Status {
        m.playTimeSeconds += 10;
        return {};
      });
      // An ASSERT here ends only this thread's lambda; the failure is still recorded.
      ASSERT_TRUE(r.ok()) << r.error();
    }
  };
  auto edit = [] {
    for (int i = 0; i < kRounds; ++i) {
      records::PersonalProfileInput in;
      in.id = "busy";
      in.pinned = (i % 2) == 0;
      in.description = "edit " + std::to_string(i);
      ASSERT_TRUE(storage::update_personal_profile_store(in).ok());
    }
  };
  // Two play threads and one profile-editing thread run against the same record at once.
  std::thread a(play), b(play), c(edit);
  a.join();
  b.join();
  c.join();
  auto m = storage::get_instance("busy");
  ASSERT_TRUE(m.ok());
  // 2 threads x 15 rounds x 10 seconds = 300 seconds played.
  EXPECT_EQ(m->playTimeSeconds, 2u * kRounds * 10);
  // The edit thread's last round, i = 14, writes "edit 14", and it must survive the interleaved
  // play updates.
  EXPECT_EQ(m->customDescription, "edit " + std::to_string(kRounds - 1));
}
