#pragma once
// The events a run sends through its sink (an event name and a JSON payload), kept in the order
// they came from whichever thread sent them. Fits the sinks of every area.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellux::testing {

struct RecordedEvent {
  std::string name;
  std::string text;        // the payload as sent
  nlohmann::json payload;  // the payload read back (null, and the test failed, when it was not JSON)
};

class EventRecorder {
 public:
  std::function<void(std::string_view event, std::string payload_json)> sink();

  std::vector<RecordedEvent> events() const;
  std::vector<std::string> names() const;
  // The payloads of every event.
  std::vector<nlohmann::json> payloads() const;
  // The payloads of the events named `name`.
  std::vector<nlohmann::json> payloads(std::string_view name) const;
  // The payload texts, as sent, of the events named `name`.
  std::vector<std::string> texts(std::string_view name) const;
  // The string payloads (console lines) of the events named `name`.
  std::vector<std::string> strings(std::string_view name) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// A progress payload as the install, sync and update steps send it.
nlohmann::json progress_payload(std::string_view stage, std::uint64_t current, std::uint64_t total,
                                std::string_view message);

}  // namespace pellux::testing
