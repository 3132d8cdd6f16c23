#pragma once
// Per-test data folder in a fresh temporary $XDG_DATA_HOME, and an in-memory credential store.
// Files are read and written with support/files.hpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/credential_store.hpp"
#include "support/files.hpp"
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

  TempDataHome home;
  std::shared_ptr<MemoryCredentialStore> creds;
};

}  // namespace pellux::testing
