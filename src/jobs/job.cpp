#include "jobs/job.hpp"

#include "records/codec.hpp"

namespace pellux::jobs {

void Job::progress(const records::ProgressPayload& payload) const {
  if (!sink_) return;
  sink_(progress_event_, records::serialize_progress_payload(payload));
}

void Job::send(std::string_view event, std::string payload_json) const {
  if (!sink_) return;
  sink_(event, std::move(payload_json));
}

Status Job::check_stop() const {
  if (stopped()) return fail(ErrorKind::Cancelled, std::string(kStoppedText));
  return {};
}

}  // namespace pellux::jobs
