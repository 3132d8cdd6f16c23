#pragma once
// Per-test data folder in a fresh temporary $XDG_DATA_HOME, and an in-memory credential store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/credential_store.hpp"
#include "support/memory_credential_store.hpp"
#include "support/temp_data_home.hpp"

namespace pellux::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    creds = std::make_shared<MemoryCredentialStore>();
    platform::set_credential_store(creds);
  }
  void TearDown() override { platform::set_credential_store(nullptr); }

  std::filesystem::path dir() const { return home.launcher_dir(); }

  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void spit(const std::filesystem::path& p, const std::string& s) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << s;
  }

  TempDataHome home;
  std::shared_ptr<MemoryCredentialStore> creds;
};

}  // namespace pellux::testing
