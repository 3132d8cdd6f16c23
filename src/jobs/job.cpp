/*
 * Sends progress events through the job's sink, and turns a requested stop into a Cancelled
 * failure at each safe point.
 */
#include "jobs/job.hpp"

namespace pellux::jobs {

void Job::progress(const records::ProgressPayload& payload) const { jobs::send(sink_, progress_event_, payload); }

Status Job::check_stop() const {
  if (stopped()) return fail(ErrorKind::Cancelled, std::string(kStoppedText));
  return {};
}

}  // namespace pellux::jobs
