#pragma once
// Events of the installation and launch: progress on `minecraft:progress` (or `servers:progress`
// when a server profile drives the install) and console lines on `minecraft:log`. This area never
// reaches the window shell itself: the caller hands in a sink, which app wires to its event
// delivery. Sending is best effort; a lost event never stops the work.
#include <functional>
#include <string>
#include <string_view>

#include "records/events.hpp"
#include "records/results.hpp"

namespace pellux::minecraft {

inline constexpr std::string_view kProgressEvent = records::kInstallProgressEvent;
inline constexpr std::string_view kServerProgressEvent = records::kServerProgressEvent;
inline constexpr std::string_view kLogEvent = records::kGameLogEvent;

// Receives an event name and its JSON payload. An empty sink drops every event.
using EventSink = std::function<void(std::string_view event, std::string payload_json)>;

// Sends the payload on `servers:progress` when `server_progress` is set, else on
// `minecraft:progress`, so every event of one install goes out under one name.
void emit_progress(const EventSink& sink, const records::ProgressPayload& payload, bool server_progress);

// Sends one console line (a JSON string) on `minecraft:log`.
void emit_minecraft_log(const EventSink& sink, std::string_view text);

}  // namespace pellux::minecraft
