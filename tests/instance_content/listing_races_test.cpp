// The content listings while another program changes the folder, and names that are not UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "content_fixture.hpp"
#include "instance_content/mods.hpp"
#include "instance_content/resource_packs.hpp"
#include "instance_content/screenshots.hpp"
#include "support/zip_fixture.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using namespace pellux::instance_content;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

class ContentListings : public pellux::testing::ContentTest {};

using Names = Result<std::vector<std::string>>;

template <class Entry, class Field>
Names names_of(Result<std::vector<Entry>> listed, Field field) {
  if (!listed) return std::move(listed).take_error();
  std::vector<std::string> names;
  for (const Entry& entry : *listed) names.push_back(entry.*field);
  return names;
}

// A file deleted while the list is made (the player's file manager, a second window) is left
// out; the list never fails for it.
TEST_F(ContentListings, AFolderRenewedWhileListedListsWhatStays) {
  const struct {
    const char* folder;
    const char* extension;
    std::function<Names(const std::string&)> list;
  } listings[] = {
      {"screenshots", ".png",
       [](const std::string& id) { return names_of(list_instance_screenshots(id), &records::ScreenshotEntry::name); }},
      {"mods", ".jar",
       [](const std::string& id) { return names_of(list_instance_mods(id), &records::ModFileEntry::fileName); }},
      {"resourcepacks", ".zip",
       [](const std::string& id) {
         return names_of(list_instance_resourcepacks(id), &records::ResourcePackEntry::name);
       }},
  };
  constexpr int kRenewed = 300;
  constexpr int kLists = 25;
  for (const auto& listing : listings) {
    SCOPED_TRACE(listing.folder);
    auto inst = make_instance(std::string("Renewed ") + listing.folder, "1.20.1");
    const fs::path folder = game(inst) / listing.folder;
    const std::string kept = std::string("kept") + listing.extension;
    write_file(folder / kept, "kept");
    auto renewed = [&](int i) { return folder / ("r" + std::to_string(i) + listing.extension); };
    for (int i = 0; i < kRenewed; ++i) write_file(renewed(i), "r");

    // Another program deletes and writes the files again, round after round (bounded).
    std::atomic<bool> stop{false};
    std::thread renewer([&] {
      for (int round = 0; round < 100000 && !stop.load(); ++round) {
        for (int i = 0; i < kRenewed; ++i) ::unlink(renewed(i).c_str());
        for (int i = 0; i < kRenewed; ++i) write_file(renewed(i), "r");
      }
    });
    int failed = 0;
    std::string first_error;
    for (int n = 0; n < kLists; ++n) {
      Names names = listing.list(inst.id);
      if (!names) {
        if (failed++ == 0) first_error = names.error();
        continue;
      }
      EXPECT_NE(std::find(names->begin(), names->end(), kept), names->end());
    }
    stop.store(true);
    renewer.join();
    EXPECT_EQ(failed, 0) << first_error;
  }
}

// A name that is not UTF-8 is shown with replacement characters; the name shown reaches that
// file, and a name shown for several files reaches none of them.
TEST_F(ContentListings, AScreenshotIsDeletedByTheNameTheListShowed) {
  const struct {
    std::vector<std::string> files;
    std::string shown;  // as listed, and as the page sends it back
    const char* error;  // nullptr: deleted
    std::vector<std::string> left;
  } cases[] = {
      {{"bad\xff.png", "good.png"}, "bad\xEF\xBF\xBD.png", nullptr, {"good.png"}},
      {{"bad\xff.png", "bad\xfe.png"}, "bad\xEF\xBF\xBD.png",
       "Plusieurs fichiers s'affichent sous le nom bad\xEF\xBF\xBD.png.", {"bad\xfe.png", "bad\xff.png"}},
      // A name that holds the replacement character itself is shown the same way.
      {{"odd\xEF\xBF\xBD.png", "odd\xff.png"}, "odd\xEF\xBF\xBD.png",
       "Plusieurs fichiers s'affichent sous le nom odd\xEF\xBF\xBD.png.", {"odd\xEF\xBF\xBD.png", "odd\xff.png"}},
      {{"odd\xEF\xBF\xBD.png", "odd.png"}, "odd\xEF\xBF\xBD.png", nullptr, {"odd.png"}},
      {{"good.png"}, "gone\xEF\xBF\xBD.png", "No such file or directory (os error 2)", {"good.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    auto inst = make_instance("Shots", "1.20.1");
    const fs::path shots = game(inst) / "screenshots";
    for (const std::string& name : c.files) write_file(shots / name, "png");

    auto listed = list_instance_screenshots(inst.id);
    ASSERT_TRUE(listed.ok()) << listed.error();
    const bool shown = std::any_of(listed->begin(), listed->end(), [&](const auto& s) { return s.name == c.shown; });
    EXPECT_EQ(shown, c.files.size() > 1 || c.error == nullptr);

    auto removed = delete_instance_screenshot(inst.id, c.shown);
    if (c.error == nullptr) {
      EXPECT_TRUE(removed.ok()) << removed.error();
    } else {
      ASSERT_FALSE(removed.ok());
      EXPECT_EQ(removed.error(), c.error);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(shots)) left.push_back(entry.path().filename().native());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
  }
}

// A pack whose name is not UTF-8 is enabled by the name the listing showed, and shows enabled.
TEST_F(ContentListings, APackIsEnabledByTheNameTheListShowed) {
  auto inst = make_instance("Packs", "1.20.1");
  const fs::path packs = game(inst) / "resourcepacks";
  pellux::testing::make_zip(packs / "bad\xff.zip", {{"pack.mcmeta", "{}"}});
  pellux::testing::make_zip(packs / "a.zip", {{"pack.mcmeta", "{}"}});
  const std::string shown = "bad\xEF\xBF\xBD.zip";

  auto set = set_instance_resourcepacks(inst.id, {shown, "a.zip"});
  ASSERT_TRUE(set.ok()) << set.error();
  ASSERT_EQ(set->size(), 2u) << records::to_compact(*set);
  EXPECT_EQ((*set)[0].name, shown);
  EXPECT_EQ((*set)[0].order, 0u);
  EXPECT_EQ((*set)[1].name, "a.zip");
  EXPECT_EQ((*set)[1].order, 1u);
  EXPECT_NE(read_file(game(inst) / "options.txt").find("\"file/" + shown + "\""), std::string::npos);
}

}  // namespace
