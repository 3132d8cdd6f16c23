#pragma once
// What the update tests share: a scratch folder, minisign signing at test time with the build's
// test key (or a second pair made by the test), and events collected from the install.
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/files.hpp"
#include "support/run_command.hpp"
#include "updater/install.hpp"

namespace pellux::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "pellux-update-test-XXXXXX").string();
    root_ = ::mkdtemp(templ.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path operator/(std::string_view name) const { return root_ / name; }

 private:
  std::filesystem::path root_;
};

inline std::filesystem::path test_key_dir() { return PELLUX_UPDATE_TEST_KEY_DIR; }

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The .minisig text of `file` signed with the secret key `secret` (the build's test key when empty).
inline std::string minisign_sign(const std::filesystem::path& file, bool legacy = false,
                                 std::filesystem::path secret = {}) {
  if (secret.empty()) secret = test_key_dir() / "test.sec";
  std::filesystem::path sig = file.string() + ".minisig";
  std::filesystem::remove(sig);
  auto run = run_command("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(secret) + " -m " +
                         quoted(file) + " -x " + quoted(sig) + " -t 'PelluxLauncher update' >/dev/null 2>&1");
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

// Events the install sends, as (name, payload) pairs.
struct EventLog {
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  updater::EventSink sink() {
    return [this](std::string_view name, std::string payload) {
      std::lock_guard lock(mutex);
      events.emplace_back(std::string(name), nlohmann::json::parse(payload));
    };
  }
  // "stage current/total" per event, for compact expectations.
  std::vector<std::string> summary() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (auto& [name, payload] : events) {
      EXPECT_EQ(name, "launcher:update-progress");
      out.push_back(payload["stage"].get<std::string>() + " " + std::to_string(payload["current"].get<std::uint64_t>()) +
                    "/" + std::to_string(payload["total"].get<std::uint64_t>()));
    }
    return out;
  }
};

}  // namespace pellux::testing
