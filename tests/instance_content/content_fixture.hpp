#pragma once
// Instances with game folders in a fresh data folder.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "storage/instance_store.hpp"
#include "storage/store_fixture.hpp"
#include "util/fs/atomic_file.hpp"

namespace pellux::testing {

class ContentTest : public StoreTest {
 protected:
  void TearDown() override {
    util::set_before_rename_hook(nullptr);
    StoreTest::TearDown();
  }

  // A new instance of `version`; its game folder holds the folders of a fresh instance.
  records::MinecraftInstance make_instance(const std::string& name, const std::string& version) {
    records::CreateInstanceInput input;
    input.name = name;
    input.minecraftVersion = version;
    auto made = storage::create_instance_body(input);
    EXPECT_TRUE(made.ok()) << made.error();
    return *made;
  }
  std::filesystem::path game(const records::MinecraftInstance& instance) const {
    return dir() / "instances" / instance.id / "minecraft";
  }
  // Sets a file's last-write time to whole seconds plus nanoseconds since 1970.
  static void set_mtime(const std::filesystem::path& p, long seconds, long nanos) {
    struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
};

}  // namespace pellux::testing
