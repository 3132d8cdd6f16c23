/*
 * Prefixes each diagnostic line and sends it to a replaceable sink, or to standard error when no
 * sink is set. A single mutex guards the sink while it is set and while it is called.
 */
#include "social/log.hpp"

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "social/test_seams.hpp"

namespace pellux::social {
namespace {

std::mutex g_sink_mutex;
std::function<void(std::string_view)> g_sink;

}  // namespace

namespace testing {

void set_log_sink(std::function<void(std::string_view line)> sink) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  g_sink = std::move(sink);
}

}  // namespace testing

void log_line(std::string_view text) {
  std::string line = "[Pellux Social] ";
  line.append(text);
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  // The sink is called while the lock is held, so a sink must not log or replace the sink itself;
  // the line it receives has no line break.
  if (g_sink) {
    g_sink(line);
    return;
  }
  line += '\n';
  // Flushed at once so the line appears even if the process ends right after.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

Status log_social_credential_error(Status outcome) {
  if (!outcome) log_line("erreur stockage Credential Manager: " + outcome.error());
  return outcome;
}

// Returns the status unchanged, with no logging and no added text.
Status credential_store_err_text(Status outcome) { return outcome; }

}  // namespace pellux::social
