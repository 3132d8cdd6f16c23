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

// What stands in a content folder under a name, for the tables below.
enum class Put { File, Folder, LinkToNothing, LinkToFile, LinkToFolder, PastTheCeiling, Fifo };

struct Placed {
  std::string name;
  Put what = Put::File;
};

void place(const fs::path& folder, const Placed& entry) {
  const fs::path path = folder / entry.name;
  switch (entry.what) {
    case Put::File: write_file(path, "png"); break;
    case Put::Folder: fs::create_directories(path / "inside"); break;
    case Put::LinkToNothing: fs::create_symlink(folder / "nothing-here", path); break;
    case Put::LinkToFile:
      write_file(folder.parent_path() / "elsewhere.png", "png");
      fs::create_symlink(folder.parent_path() / "elsewhere.png", path);
      break;
    case Put::LinkToFolder:
      fs::create_directories(folder.parent_path() / "elsewhere");
      fs::create_symlink(folder.parent_path() / "elsewhere", path);
      break;
    case Put::PastTheCeiling:
      write_file(path, "png");
      fs::resize_file(path, util::kScreenshotCeiling + 1);  // sparse: no disk taken
      break;
    case Put::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; break;
  }
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().native());
  std::sort(names.begin(), names.end());
  return names;
}

// A name that is not UTF-8 is shown with replacement characters; the name shown reaches that
// file, and a name shown for several files reaches none of them. Only what the list shows counts,
// whatever the name's bytes: a folder, a link, a pipe, a file past the ceiling or one that is no
// image is reached by no name, and stays.
TEST_F(ContentListings, AScreenshotIsDeletedByTheNameTheListShowed) {
  const std::string ambiguous = "Plusieurs fichiers s'affichent sous le nom bad\xEF\xBF\xBD.png.";
  const struct {
    std::vector<Placed> entries;
    std::string shown;  // as listed, and as the page sends it back
    std::size_t listed;  // entries the list shows under that name
    const char* error;  // nullptr: deleted
    std::vector<std::string> left;
  } cases[] = {
      {{{"bad\xff.png"}, {"good.png"}}, "bad\xEF\xBF\xBD.png", 1, nullptr, {"good.png"}},
      {{{"bad\xff.png"}, {"bad\xfe.png"}}, "bad\xEF\xBF\xBD.png", 2, ambiguous.c_str(), {"bad\xfe.png", "bad\xff.png"}},
      // A name that holds the replacement character itself is shown the same way.
      {{{"odd\xEF\xBF\xBD.png"}, {"odd\xff.png"}}, "odd\xEF\xBF\xBD.png", 2,
       "Plusieurs fichiers s'affichent sous le nom odd\xEF\xBF\xBD.png.", {"odd\xEF\xBF\xBD.png", "odd\xff.png"}},
      {{{"odd\xEF\xBF\xBD.png"}, {"odd.png"}}, "odd\xEF\xBF\xBD.png", 1, nullptr, {"odd.png"}},
      {{{"good.png"}}, "gone\xEF\xBF\xBD.png", 0, "No such file or directory (os error 2)", {"good.png"}},
      // Beside entries the list leaves out, the file shown is the one deleted; they stay.
      {{{"bad\xff.png"}, {"bad\xfe.png", Put::Folder}}, "bad\xEF\xBF\xBD.png", 1, nullptr, {"bad\xfe.png"}},
      {{{"bad\xff.png"}, {"bad\xfe.png", Put::LinkToNothing}}, "bad\xEF\xBF\xBD.png", 1, nullptr, {"bad\xfe.png"}},
      {{{"bad\xff.png"}, {"bad\xfe.png", Put::LinkToFile}}, "bad\xEF\xBF\xBD.png", 1, nullptr, {"bad\xfe.png"}},
      {{{"bad\xff.png"}, {"bad\xfe.png", Put::PastTheCeiling}}, "bad\xEF\xBF\xBD.png", 1, nullptr, {"bad\xfe.png"}},
      {{{"bad\xfe.png", Put::LinkToNothing}, {"bad\xff.png"}, {"bad\xfd.png", Put::Folder}}, "bad\xEF\xBF\xBD.png", 1,
       nullptr, {"bad\xfd.png", "bad\xfe.png"}},
      // Nothing shown under the name: a folder alone is not reached.
      {{{"bad\xfe.png", Put::Folder}}, "bad\xEF\xBF\xBD.png", 0, "No such file or directory (os error 2)",
       {"bad\xfe.png"}},
      // Plain names the list leaves out, beside the one file it shows.
      {{{"good.png"}, {"big.png", Put::PastTheCeiling}}, "big.png", 0, "No such file or directory (os error 2)",
       {"big.png", "good.png"}},
      {{{"good.png"}, {"pipe.png", Put::Fifo}}, "pipe.png", 0, "No such file or directory (os error 2)",
       {"good.png", "pipe.png"}},
      {{{"good.png"}, {"gone.png", Put::LinkToNothing}}, "gone.png", 0, "No such file or directory (os error 2)",
       {"gone.png", "good.png"}},
      {{{"good.png"}, {"other.png", Put::LinkToFile}}, "other.png", 0, "No such file or directory (os error 2)",
       {"good.png", "other.png"}},
      {{{"good.png"}, {"dir.png", Put::Folder}}, "dir.png", 0, "No such file or directory (os error 2)",
       {"dir.png", "good.png"}},
      {{{"good.png"}, {"notes.txt"}}, "notes.txt", 0, "No such file or directory (os error 2)",
       {"good.png", "notes.txt"}},
      {{{"good.png"}, {"notes.txt"}}, "./notes.txt", 0, "No such file or directory (os error 2)",
       {"good.png", "notes.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.left));
    auto inst = make_instance("Shots", "1.20.1");
    const fs::path shots = game(inst) / "screenshots";
    fs::create_directories(shots);
    for (const Placed& entry : c.entries) place(shots, entry);

    auto listed = list_instance_screenshots(inst.id);
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(listed->begin(), listed->end(),
                                                     [&](const auto& s) { return s.name == c.shown; })),
              c.listed);

    auto removed = delete_instance_screenshot(inst.id, c.shown);
    if (c.error == nullptr) {
      EXPECT_TRUE(removed.ok()) << removed.error();
    } else if (removed.ok()) {
      ADD_FAILURE() << "deleted, expected: " << c.error;
    } else {
      EXPECT_EQ(removed.error(), c.error);
    }
    EXPECT_EQ(names_in(shots), c.left);
  }
}

// A pack whose name is not UTF-8 is enabled by the name the listing showed, and shows enabled; a
// name the listing never showed (what it leaves out) enables nothing.
TEST_F(ContentListings, APackIsEnabledByTheNameTheListShowed) {
  const std::string shown = "bad\xEF\xBF\xBD.zip";
  const struct {
    std::vector<Placed> entries;  // besides a.zip, a pack of bad\xff.zip
    std::vector<std::string> enabled;
    std::vector<std::string> written;  // the options line's list
  } cases[] = {
      {{}, {shown, "a.zip"}, {"file/" + shown, "file/a.zip"}},
      {{{"dir\xff", Put::Folder}}, {"dir\xEF\xBF\xBD", "a.zip"}, {"file/dir\xEF\xBF\xBD", "file/a.zip"}},
      // Left out of the list: a link to a folder, a file not named as an archive.
      {{{"dir\xff", Put::LinkToFolder}}, {"dir\xEF\xBF\xBD", "a.zip"}, {"file/a.zip"}},
      {{{"notes\xff.txt", Put::File}}, {"notes\xEF\xBF\xBD.txt", "a.zip"}, {"file/a.zip"}},
      // The same for plain names: only what the list shows is enabled.
      {{{"notes.txt", Put::File}}, {"notes.txt", "a.zip"}, {"file/a.zip"}},
      {{{"dir", Put::LinkToFolder}}, {"dir", "a.zip"}, {"file/a.zip"}},
      {{{"pipe", Put::Fifo}}, {"pipe", "a.zip"}, {"file/a.zip"}},
      {{{"dir", Put::Folder}, {"pipe.zip", Put::Fifo}}, {"dir", "pipe.zip", "a.zip"},
       {"file/dir", "file/pipe.zip", "file/a.zip"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.enabled));
    auto inst = make_instance("Packs", "1.20.1");
    const fs::path packs = game(inst) / "resourcepacks";
    pellux::testing::make_zip(packs / "bad\xff.zip", {{"pack.mcmeta", "{}"}});
    pellux::testing::make_zip(packs / "a.zip", {{"pack.mcmeta", "{}"}});
    for (const Placed& entry : c.entries) place(packs, entry);

    auto set = set_instance_resourcepacks(inst.id, c.enabled);
    ASSERT_TRUE(set.ok()) << set.error();
    std::vector<std::string> enabled;
    for (const auto& pack : *set) {
      if (pack.enabled) enabled.push_back("file/" + pack.name);
    }
    EXPECT_EQ(enabled, c.written) << records::to_compact(*set);
    std::string line = "resourcePacks:[";
    for (std::size_t i = 0; i < c.written.size(); ++i) line += (i > 0 ? ",\"" : "\"") + c.written[i] + "\"";
    EXPECT_NE(read_file(game(inst) / "options.txt").find(line + "]"), std::string::npos)
        << read_file(game(inst) / "options.txt");
  }
}

}  // namespace
