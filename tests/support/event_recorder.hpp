#pragma once
// The events a run sends through its sink (an event name and a JSON payload), kept in the order
// they came from whichever thread sent them. Fits the sinks of every area.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"

namespace pellux::testing {

struct RecordedEvent {
  std::string name;
  std::string text;        // the payload as sent
  nlohmann::json payload;  // the payload read back (null, and the test failed, when it was not JSON)
};

class EventRecorder {
 public:
  std::function<void(std::string_view event, std::string payload_json)> sink() {
    return [this](std::string_view name, std::string text) {
      auto tree = records::parse_tree(text);
      EXPECT_TRUE(tree.ok()) << name << ": " << text;
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), std::move(text), tree ? std::move(*tree) : nlohmann::json()});
    };
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& e : events()) out.push_back(std::move(e.name));
    return out;
  }
  // The payloads of every event.
  std::vector<nlohmann::json> payloads() const {
    std::vector<nlohmann::json> out;
    for (auto& e : events()) out.push_back(std::move(e.payload));
    return out;
  }
  // The payloads of the events named `name`.
  std::vector<nlohmann::json> payloads(std::string_view name) const {
    std::vector<nlohmann::json> out;
    for (auto& e : events()) {
      if (e.name == name) out.push_back(std::move(e.payload));
    }
    return out;
  }
  // The payload texts, as sent, of the events named `name`.
  std::vector<std::string> texts(std::string_view name) const {
    std::vector<std::string> out;
    for (auto& e : events()) {
      if (e.name == name) out.push_back(std::move(e.text));
    }
    return out;
  }
  // The string payloads (console lines) of the events named `name`.
  std::vector<std::string> strings(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& payload : payloads(name)) {
      EXPECT_TRUE(payload.is_string()) << payload;
      out.push_back(payload.is_string() ? payload.get<std::string>() : std::string());
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// A progress payload as the install, sync and update steps send it.
inline nlohmann::json progress_payload(std::string_view stage, std::uint64_t current, std::uint64_t total,
                                       std::string_view message) {
  return {{"stage", stage}, {"current", current}, {"total", total}, {"message", message}};
}

}  // namespace pellux::testing
