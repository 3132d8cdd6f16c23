#include "minecraft/events.hpp"

#include "records/codec.hpp"

namespace pellux::minecraft {

void emit_minecraft_log(const EventSink& sink, std::string_view text) {
  if (!sink) return;
  sink(kLogEvent, records::json_string(text));
}

}  // namespace pellux::minecraft
