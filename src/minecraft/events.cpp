#include "minecraft/events.hpp"

#include "records/codec.hpp"

namespace pellux::minecraft {

void emit_progress(const EventSink& sink, const records::ProgressPayload& payload, bool server_progress) {
  if (!sink) return;
  sink(server_progress ? kServerProgressEvent : kProgressEvent, records::serialize_progress_payload(payload));
}

void emit_minecraft_log(const EventSink& sink, std::string_view text) {
  if (!sink) return;
  sink(kLogEvent, records::json_string(text));
}

}  // namespace pellux::minecraft
