/*
 * Keeps every event a sink receives in arrival order under one mutex and hands tests filtered
 * copies of that list. sink() parses each payload as it arrives; each query then works on the
 * snapshot that events() copies under the lock, so later sends never change a list already
 * returned.
 */
#include "support/event_recorder.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "records/codec.hpp"

namespace pellux::testing {

// The callback captures this, so the recorder must outlive every sink it hands out. A payload that
// does not parse fails the test but is still stored, with a null payload.
std::function<void(std::string_view event, std::string payload_json)> EventRecorder::sink() {
  return [this](std::string_view name, std::string text) {
    auto tree = records::parse_tree(text);
    EXPECT_TRUE(tree.ok()) << name << ": " << text;
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), std::move(text), tree ? std::move(*tree) : nlohmann::json()});
  };
}

std::vector<RecordedEvent> EventRecorder::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> EventRecorder::names() const {
  std::vector<std::string> out;
  // events() returns a copy, so moving the names out of it leaves the recorded list untouched.
  for (auto& e : events()) out.push_back(std::move(e.name));
  return out;
}

std::vector<nlohmann::json> EventRecorder::payloads() const {
  std::vector<nlohmann::json> out;
  for (auto& e : events()) out.push_back(std::move(e.payload));
  return out;
}

std::vector<nlohmann::json> EventRecorder::payloads(std::string_view name) const {
  std::vector<nlohmann::json> out;
  for (auto& e : events()) {
    if (e.name == name) out.push_back(std::move(e.payload));
  }
  return out;
}

std::vector<std::string> EventRecorder::texts(std::string_view name) const {
  std::vector<std::string> out;
  for (auto& e : events()) {
    if (e.name == name) out.push_back(std::move(e.text));
  }
  return out;
}

std::vector<std::string> EventRecorder::strings(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& payload : payloads(name)) {
    EXPECT_TRUE(payload.is_string()) << payload;
    // A non-string payload fails the test and leaves an empty string in its place, so the list
    // keeps one entry per named event.
    out.push_back(payload.is_string() ? payload.get<std::string>() : std::string());
  }
  return out;
}

void EventRecorder::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

nlohmann::json progress_payload(std::string_view stage, std::uint64_t current, std::uint64_t total,
                                std::string_view message) {
  return {{"stage", stage}, {"current", current}, {"total", total}, {"message", message}};
}

}  // namespace pellux::testing
