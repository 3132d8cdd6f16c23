#pragma once
// A fresh data folder per test ($XDG_DATA_HOME and $HOME in a new temporary folder), and a
// synchronous command called as the page calls it.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "records/codec.hpp"
#include "support/temp_data_home.hpp"

namespace pellux::app::testing {

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.emplace();
    root_ = home_->root();
    std::filesystem::create_directories(home_->data_home());
    std::filesystem::create_directories(std::getenv("HOME"));
  }
  void TearDown() override { home_.reset(); }
  std::filesystem::path data_folder() const { return home_->launcher_dir(); }

  std::filesystem::path root_;

 private:
  std::optional<::pellux::testing::TempDataHome> home_;
};

// Dispatches a synchronous command, which answers before the dispatcher returns.
inline Answer run_sync(const std::string& name, const std::string& args = "{}") {
  CommandCall call;
  call.name = name;
  call.args = records::parse_tree(args).value();
  std::optional<Answer> answer;
  dispatch(std::move(call), [&](const Answer& a) { answer = a; });
  EXPECT_TRUE(answer.has_value()) << name << " did not answer before returning";
  return answer ? *answer : Answer(fail("no answer"));
}

}  // namespace pellux::app::testing
