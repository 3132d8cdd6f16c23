/*
 * Holds the probe's two time settings as atomic millisecond counts that any thread may read or
 * change, and turns a host into a place to connect. resolve_status_target asks the platform
 * resolver for the host's own addresses first and for its Minecraft SRV record only when there are
 * none. connect_with_timeout then resolves the host it is given and tries its addresses one by
 * one. Both take the probe's deadline, and both turn a refused lookup into the probe's deadline
 * text at once.
 */
#include "server_status/status_target.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/resolver.hpp"

namespace pellux::server_status {

namespace {

// Stored as plain millisecond counts; each getter reads the current value, so a change only
// affects reads made after it.
std::atomic<std::chrono::milliseconds::rep> g_probe_timeout_ms{4000};
std::atomic<std::chrono::milliseconds::rep> g_probe_deadline_ms{10000};

// Strips every trailing dot, so a name written with a final dot gives the same SRV query as one
// without; a name of dots only becomes empty.
std::string_view without_trailing_dots(std::string_view name) {
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

}  // namespace

std::chrono::milliseconds probe_timeout() { return std::chrono::milliseconds(g_probe_timeout_ms.load()); }

void set_probe_timeout(std::chrono::milliseconds timeout) { g_probe_timeout_ms.store(timeout.count()); }

std::chrono::milliseconds probe_deadline() { return std::chrono::milliseconds(g_probe_deadline_ms.load()); }

void set_probe_deadline(std::chrono::milliseconds deadline) { g_probe_deadline_ms.store(deadline.count()); }

std::string probe_deadline_text() {
  return "Délai du ping dépassé: pas de réponse complète en " + std::to_string(probe_deadline().count()) +
         " ms (connexion, handshake et réponse).";
}

void log_status_line(std::string_view text) {
  // One write, so lines of probes running side by side never mix.
  std::string line = "[Pellux Launcher] ";
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

Result<StatusTarget> resolve_status_target(const std::string& host, std::uint16_t port,
                                           ProbeClock::time_point deadline) {
  auto resolver = platform::resolver();
  auto own = resolver->addresses(host, port, deadline);
  // The host has addresses of its own: both host fields keep the caller's text, the caller's port
  // is kept, and no SRV lookup is made.
  if (own && !own->empty()) return StatusTarget{host, host, port};
  // No lookup thread left: the probe can no more end in time than at its deadline.
  if (!own && platform::lookup_refused(own.error_value())) return fail(ErrorKind::Network, probe_deadline_text());
  // For host "h." the query is "_minecraft._tcp.h".
  std::string query = std::string(kSrvPrefix) + std::string(without_trailing_dots(host));
  auto records = resolver->srv_records(query, deadline);
  if (!records) {
    // An Io failure means the system resolver itself could not be used, so it is reported as a
    // network error and not as a missing name.
    if (records.kind() == ErrorKind::Io) {
      return fail(ErrorKind::Network, "Résolveur DNS système indisponible: " + records.error());
    }
    return fail(ErrorKind::NotFound, "DNS " + host + " sans A/AAAA et SRV " + query + " introuvable: " + records.error());
  }
  if (records->empty()) return fail(ErrorKind::NotFound, "Aucune IP directe ni cible SRV trouvée pour " + host);
  // Lowest priority first, then higher weight first; the sort is stable, so records equal on both
  // keys keep the answer's order. Example: (10,5), (0,1), (0,9) become (0,9), (0,1), (10,5), and
  // front() is (0,9).
  std::stable_sort(records->begin(), records->end(), [](const platform::SrvRecord& a, const platform::SrvRecord& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.weight > b.weight;
  });
  const platform::SrvRecord& chosen = records->front();
  // The target takes the record's port, not the caller's; the handshake host stays the caller's
  // text.
  std::string target(without_trailing_dots(chosen.target));
  log_status_line("SRV Minecraft " + host + ":" + std::to_string(port) + " -> " + target + ":" +
                  std::to_string(chosen.port));
  return StatusTarget{std::move(target), host, chosen.port};
}

Result<platform::TcpStream> connect_with_timeout(const std::string& host, std::uint16_t port,
                                                 ProbeClock::time_point deadline) {
  auto addresses = platform::resolver()->addresses(host, port, deadline);
  if (!addresses && platform::lookup_refused(addresses.error_value())) {
    return fail(ErrorKind::Network, probe_deadline_text());
  }
  if (!addresses) return fail(ErrorKind::NotFound, "DNS " + host + " impossible: " + addresses.error());
  // IPv4 addresses move ahead of IPv6 ones, and the stable partition keeps the resolver's order
  // within each family.
  std::stable_partition(addresses->begin(), addresses->end(),
                        [](const platform::SocketAddress& a) { return !a.ipv6; });
  if (addresses->empty()) return fail(ErrorKind::NotFound, "Aucune adresse trouvée pour " + host);
  const auto timeout = probe_timeout();
  std::string last_attempt;
  for (const platform::SocketAddress& address : *addresses) {
    // Checked before each attempt and rounded up, so 0.4 ms left counts as 1 ms; once the deadline
    // has passed, no further address is tried.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ProbeClock::now());
    if (deadline != kNoDeadline && left.count() <= 0) return fail(ErrorKind::Network, probe_deadline_text());
    // Each attempt waits the connect time-out, cut to the time left: with 4000 ms and 1500 ms
    // left, it waits 1500 ms.
    auto stream = platform::tcp_connect(address, deadline == kNoDeadline ? timeout : std::min(timeout, left));
    if (!stream) {
      // Only the latest failure's text is kept for the final error.
      last_attempt = platform::socket_address_text(address) + ": " + stream.error();
      continue;
    }
    // A socket without its time-outs could hang the probe: give up at once (closing it).
    PELLUX_CHECK(stream->set_read_timeout(timeout));
    PELLUX_CHECK(stream->set_write_timeout(timeout));
    if (deadline != kNoDeadline) stream->set_deadline(deadline);
    return std::move(*stream);
  }
  return fail(ErrorKind::Network,
              "Connexion à " + host + ":" + std::to_string(port) + " impossible (" + last_attempt + ")");
}

}  // namespace pellux::server_status
