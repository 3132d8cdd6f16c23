#pragma once
// The core's events to the page, each declared once: the constant its senders use, its name and
// the type of its payload. The page's event types are generated from this list.
#include <string>
#include <string_view>

#include "records/results.hpp"

namespace pellux::records {

using EventText = std::string;

// clang-format off
#define PELLUX_EVENTS(EVENT)                                                      \
  EVENT(kInstallProgressEvent, "minecraft:progress", ProgressPayload)             \
  EVENT(kServerProgressEvent, "servers:progress", ProgressPayload)                \
  EVENT(kModrinthProgressEvent, "modrinth:progress", ProgressPayload)             \
  EVENT(kUpdateProgressEvent, "launcher:update-progress", ProgressPayload)        \
  EVENT(kGameLogEvent, "minecraft:log", EventText)                                \
  EVENT(kSessionLogEvent, "minecraft:session-log", SessionLogLine)
// clang-format on

#define PELLUX_EVENT_CONSTANT(constant, name, payload) inline constexpr std::string_view constant = name;
PELLUX_EVENTS(PELLUX_EVENT_CONSTANT)
#undef PELLUX_EVENT_CONSTANT

}  // namespace pellux::records
