#pragma once
// A fresh data folder per test: $XDG_DATA_HOME and $HOME point into a new temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace pellux::app::testing {

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellux-app-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "data");
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path data_folder() const { return root_ / "data" / "PelluxLauncher"; }

  std::filesystem::path root_;
};

}  // namespace pellux::app::testing
