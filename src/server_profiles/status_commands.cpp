#include "server_profiles/status_commands.hpp"

#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "server_profiles/server_ping.hpp"
#include "server_profiles/status_target.hpp"

namespace pellux::server_profiles {

namespace {

// What one probe ended with.
struct ProbeOutcome {
  std::optional<ServerPingResult> status;  // the server answered
  std::string why;                         // else the probe's error text, or the task failure's
  bool task_failed = false;
};

using Waiter = std::function<void(const ProbeOutcome&)>;

// Probes running now, by server, with the calls that wait for their answer.
std::mutex g_flights_mutex;
std::map<std::string, std::vector<Waiter>> g_flights;

std::vector<Waiter> take_waiters(const std::string& key) {
  std::lock_guard lock(g_flights_mutex);
  auto node = g_flights.extract(key);
  return node ? std::move(node.mapped()) : std::vector<Waiter>{};
}

ProbeOutcome run_probe(const std::string& host, std::uint16_t port, const std::string& game_version) {
  ProbeOutcome outcome;
  try {
    auto answer = direct_server_status(host, port, game_version);
    if (answer) {
      outcome.status = *answer;
    } else {
      outcome.why = answer.error();
    }
    return outcome;
  } catch (const std::exception& e) {
    outcome.why = e.what();
  } catch (...) {
    outcome.why = "Erreur interne inattendue.";
  }
  outcome.task_failed = true;
  return outcome;
}

// Starts a probe of the server, or joins the one still running for it.
void shared_probe(const ProbeRunner& run, const std::string& host, std::uint16_t port,
                  const std::string& game_version, Waiter done) {
  std::string key = host + '\0' + std::to_string(port) + '\0' + game_version;
  {
    std::lock_guard lock(g_flights_mutex);
    auto [flight, first] = g_flights.try_emplace(key);
    flight->second.push_back(std::move(done));
    if (!first) return;
  }
  bool started = run([key, host, port, game_version] {
    ProbeOutcome outcome = run_probe(host, port, game_version);
    for (const Waiter& waiter : take_waiters(key)) waiter(outcome);
  });
  if (!started) take_waiters(key);  // dropped unrun: so are the waiting calls
}

// The command's status from the probe's outcome; a failure is offline with a diagnostic line.
// `which` tells the two commands' lines apart ("" for a profile's server, " épinglé" for a
// server given by address).
template <class Status>
Status status_of(const ProbeOutcome& outcome, const std::string& host, std::uint16_t port, std::string_view which) {
  Status status;
  if (outcome.status) {
    status.online = true;
    status.playersOnline = outcome.status->playersOnline;
    status.playersMax = outcome.status->playersMax;
  } else if (outcome.task_failed) {
    log_status_line("Tâche ping serveur" + std::string(which) + " échouée: " + outcome.why);
  } else {
    log_status_line("Ping serveur" + std::string(which) + " " + host + ":" + std::to_string(port) +
                    " impossible: " + outcome.why);
  }
  return status;
}

}  // namespace

void get_server_live_status_body(const std::string& profile_id, const ProfileLookup& find_server_profile,
                                 const ProbeRunner& run,
                                 std::function<void(Result<records::ServerLiveStatus>)> answer) {
  auto profile = find_server_profile(profile_id);
  if (!profile) return answer(std::move(profile).take_error());
  if (!profile->server) return answer(records::ServerLiveStatus{});
  std::string host = profile->server->host;
  std::uint16_t port = profile->server->port.value_or(kDefaultServerPort);
  shared_probe(run, host, port, profile->minecraftVersion,
               [host, port, answer = std::move(answer)](const ProbeOutcome& outcome) {
                 answer(status_of<records::ServerLiveStatus>(outcome, host, port, ""));
               });
}

void get_direct_server_status_body(const std::string& host, std::optional<std::uint16_t> given_port,
                                   const ProbeRunner& run, std::function<void(records::DirectServerStatus)> answer) {
  std::uint16_t port = given_port.value_or(kDefaultServerPort);
  shared_probe(run, host, port, "", [host, port, answer = std::move(answer)](const ProbeOutcome& outcome) {
    answer(status_of<records::DirectServerStatus>(outcome, host, port, " épinglé"));
  });
}

}  // namespace pellux::server_profiles
