#pragma once
// What the update tests share: scratch folders, minisign signing at test time with the build's
// test key (or a second pair made by the test), and events collected from the install.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/event_recorder.hpp"
#include "support/files.hpp"
#include "support/run_command.hpp"
#include "support/scratch_dir.hpp"
#include "updater/install.hpp"

namespace pellux::testing {

inline std::filesystem::path test_key_dir() { return PELLUX_UPDATE_TEST_KEY_DIR; }

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The .minisig text of `file` signed with the secret key `secret` (the build's test key when empty)
// under `trusted_comment` (by default the one packaging writes for version 1.2).
inline std::string minisign_sign(const std::filesystem::path& file, bool legacy = false,
                                 std::filesystem::path secret = {},
                                 const std::string& trusted_comment = "PelluxLauncher-1.2-setup.run") {
  if (secret.empty()) secret = test_key_dir() / "test.sec";
  std::filesystem::path sig = file.string() + ".minisig";
  std::filesystem::remove(sig);
  auto run = run_command("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(secret) + " -m " +
                         quoted(file) + " -x " + quoted(sig) + " -t " + quoted(std::filesystem::path(trusted_comment)) + " >/dev/null 2>&1");
  EXPECT_EQ(run.status, 0) << "minisign -S failed";
  return read_file(sig);
}

// A second key pair, made in `dir`: signatures by it are by the wrong key.
inline std::filesystem::path make_other_key(const std::filesystem::path& dir) {
  auto run = run_command("minisign -G -W -f -p " + quoted(dir / "other.pub") + " -s " + quoted(dir / "other.sec") +
                         " >/dev/null 2>&1");
  EXPECT_EQ(run.status, 0) << "minisign -G failed";
  return dir / "other.sec";
}

// The test key's public Base64 (second line of its .pub).
inline std::string test_public_key() {
  std::string pub = read_file(test_key_dir() / "test.pub");
  std::size_t start = pub.find('\n') + 1;
  return pub.substr(start, pub.find('\n', start) - start);
}

// Events the install sends.
struct EventLog : EventRecorder {
  // "stage current/total" per event, for compact expectations.
  std::vector<std::string> summary() const {
    std::vector<std::string> out;
    for (const auto& event : events()) {
      EXPECT_EQ(event.name, "launcher:update-progress");
      const nlohmann::json& payload = event.payload;
      out.push_back(payload["stage"].get<std::string>() + " " + std::to_string(payload["current"].get<std::uint64_t>()) +
                    "/" + std::to_string(payload["total"].get<std::uint64_t>()));
    }
    return out;
  }
};

}  // namespace pellux::testing
