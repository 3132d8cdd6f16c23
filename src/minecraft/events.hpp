#pragma once
// Events of the installation and launch: progress on `minecraft:progress` and console lines on
// `minecraft:log`. This area never reaches the window shell itself: the caller hands in a job (or
// a sink), which app wires to its event delivery.
#include <string_view>

#include "jobs/job.hpp"
#include "records/events.hpp"

namespace pellux::minecraft {

inline constexpr auto kProgressEvent = records::kInstallProgressEvent;
inline constexpr auto kLogEvent = records::kGameLogEvent;

using jobs::EventSink;

// Sends one console line (a JSON string) on `minecraft:log`.
void emit_minecraft_log(const EventSink& sink, std::string_view text);

}  // namespace pellux::minecraft
