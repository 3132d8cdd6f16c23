#pragma once
// Modrinth on the kit's HTTPS server (certificate of the test CA, made at test time), a data
// folder of its own, a stepped stand-in for the gate timer, and the installs run on a thread of
// their own so that a test can pause, resume or cancel them while a latched route holds a request.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "modrinth/install_env.hpp"
#include "net/base_urls.hpp"
#include "records/codec.hpp"
#include "records/instance.hpp"
#include "records/results.hpp"
#include "storage/instance_store.hpp"
#include "support/event_recorder.hpp"
#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_data_home.hpp"

namespace pellux::modrinth::testing {

using pellux::testing::FixtureServer;
using pellux::testing::LoggedRequest;
using pellux::testing::Reply;

using pellux::testing::read_file;
using pellux::testing::write_file;

std::string sha1_of(std::string_view bytes);
std::string sha512_of(std::string_view bytes);

// The paused gates' next looks, run when the test steps them.
class SteppedTimer {
 public:
  Scheduler scheduler() {
    return [this](std::chrono::milliseconds, std::function<void()> task) {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(task));
    };
  }
  // Runs the looks scheduled so far; answers how many ran.
  std::size_t step() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(pending_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }
  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

// The events a run sent, in order.
class EventLog : public pellux::testing::EventRecorder {
 public:
  // "stage current/total message" of each event of that name.
  std::vector<std::string> lines(std::string_view event = "modrinth:progress") const;
};

// The one answer of a run that may come from another thread.
template <class T>
class Answer {
 public:
  std::function<void(Result<T>)> done() {
    return [promise = promise_](Result<T> result) { promise->set_value(std::move(result)); };
  }
  // Waits (bounded) for the answer.
  Result<T> get() {
    if (future_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return fail("no answer");
    return future_.get();
  }
  bool ready() { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

 private:
  std::shared_ptr<std::promise<Result<T>>> promise_ = std::make_shared<std::promise<Result<T>>>();
  std::future<Result<T>> future_ = promise_->get_future();
};

class ModrinthTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  InstallEnv env();

  // Runs `body` on a thread of its own (joined at the end of the test).
  void in_background(std::function<void()> body) { threads_.emplace_back(std::move(body)); }

  records::MinecraftInstance make_instance(std::string version, records::LoaderType loader);

  pellux::testing::TempDataHome home_;
  FixtureServer server_{FixtureServer::Scheme::Https};
  pellux::testing::ScopedServiceUrl modrinth_url_{net::Service::Modrinth, server_.base_url()};
  SteppedTimer timer_;
  EventLog events_;
  std::vector<std::string> installed_;
  Status install_result_;
  std::vector<std::thread> threads_;
};

}  // namespace pellux::modrinth::testing
