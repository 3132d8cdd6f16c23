#pragma once
// The core's events to the page, each declared once: the constant its senders use, its name and
// the type of its payload. The page's event types are generated from this list.
#include <string>
#include <string_view>

#include "records/results.hpp"

namespace pellux::records {

using EventText = std::string;

// An event's name with the type of its payload. Senders (app::emit, jobs::Job::send, jobs::send)
// take the payload as this type and write it themselves, so a payload of another shape does not
// build. The name alone reads as text (tests, recorders).
template <class Payload>
struct Event {
  using payload_type = Payload;
  std::string_view name;

  constexpr operator std::string_view() const { return name; }
  friend constexpr bool operator==(const Event& event, std::string_view other) { return event.name == other; }
};

// clang-format off
#define PELLUX_EVENTS(EVENT)                                                      \
  EVENT(kInstallProgressEvent, "minecraft:progress", ProgressPayload)             \
  EVENT(kServerProgressEvent, "servers:progress", ProgressPayload)                \
  EVENT(kModrinthProgressEvent, "modrinth:progress", ProgressPayload)             \
  EVENT(kUpdateProgressEvent, "launcher:update-progress", ProgressPayload)        \
  EVENT(kGameLogEvent, "minecraft:log", EventText)                                \
  EVENT(kSessionLogEvent, "minecraft:session-log", SessionLogLine)
// clang-format on

#define PELLUX_EVENT_CONSTANT(constant, name, payload) inline constexpr Event<payload> constant{name};
PELLUX_EVENTS(PELLUX_EVENT_CONSTANT)
#undef PELLUX_EVENT_CONSTANT

}  // namespace pellux::records
