/*
 * Points XDG_DATA_HOME and HOME at "data" and "home" under a fresh scratch folder for one object's
 * life. The destructor restores the earlier values, or unsets those that were unset. These folders
 * are not created here.
 */
#pragma once
// A fresh temporary folder used as $XDG_DATA_HOME and $HOME for one test; removed afterwards.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scratch_dir.hpp"

namespace pellux::testing {

class TempDataHome {
 public:
  TempDataHome() {
    save("XDG_DATA_HOME", saved_xdg_);
    save("HOME", saved_home_);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
  }
  ~TempDataHome() {
    restore("XDG_DATA_HOME", saved_xdg_);
    restore("HOME", saved_home_);
  }
  TempDataHome(const TempDataHome&) = delete;
  TempDataHome& operator=(const TempDataHome&) = delete;

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path data_home() const { return root_ / "data"; }
  std::filesystem::path launcher_dir() const { return root_ / "data" / "PelluxLauncher"; }

 private:
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = ::getenv(name)) slot = v;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) ::setenv(name, slot->c_str(), 1);
    else ::unsetenv(name);
  }

  // Declared first, so it exists before the constructor body names its paths, and it is removed
  // only after the destructor has restored the environment.
  ScratchDir root_;
  std::optional<std::string> saved_xdg_;
  std::optional<std::string> saved_home_;
};

}  // namespace pellux::testing
