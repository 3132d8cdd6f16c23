#pragma once
// A fresh data folder per test ($XDG_DATA_HOME and $HOME in a new temporary folder), and a
// command called as the page calls it, the test's thread standing for the main thread.
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// Waits (bounded) for a future while running what was handed to the main thread (dialogs).
template <class T>
bool wait_on_main(std::future<T>& future, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  return true;
}

struct Answered {
  Answer answer = fail("no answer");
  std::thread::id thread;  // where the command answered
};

// Dispatches a command and waits for its one answer.
inline Answered call_command(const std::string& name, const std::string& args = "{}") {
  CommandCall call;
  call.name = name;
  call.args = records::parse_tree(args).value();
  auto promise = std::make_shared<std::promise<Answered>>();
  auto future = promise->get_future();
  dispatch(std::move(call), [promise](const Answer& a) { promise->set_value({a, std::this_thread::get_id()}); });
  if (!wait_on_main(future)) {
    ADD_FAILURE() << name << " did not answer";
    return {};
  }
  return future.get();
}

inline Answer run_sync(const std::string& name, const std::string& args = "{}") {
  return call_command(name, args).answer;
}

}  // namespace pellux::app::testing
