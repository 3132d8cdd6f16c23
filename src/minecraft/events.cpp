/*
 * Sends game console lines, each as a JSON string, through a sink on the game log event.
 */
#include "minecraft/events.hpp"

namespace pellux::minecraft {

void emit_minecraft_log(const EventSink& sink, std::string_view text) {
  jobs::send(sink, kLogEvent, std::string(text));
}

}  // namespace pellux::minecraft
