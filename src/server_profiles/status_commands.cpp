#include "server_profiles/status_commands.hpp"

#include <exception>
#include <string_view>
#include <utility>

#include "server_profiles/server_ping.hpp"
#include "server_profiles/status_target.hpp"

namespace pellux::server_profiles {

namespace {

// Runs one probe; any failure becomes a diagnostic line and nothing. `which` tells the two
// commands' lines apart ("" for a profile's server, " épinglé" for a server given by address).
std::optional<ServerPingResult> probe_or_log(const std::string& host, std::uint16_t port,
                                             const std::string& game_version, std::string_view which) {
  std::string task_failure;
  try {
    auto answer = direct_server_status(host, port, game_version);
    if (answer) return *answer;
    log_status_line("Ping serveur" + std::string(which) + " " + host + ":" + std::to_string(port) +
                    " impossible: " + answer.error());
    return std::nullopt;
  } catch (const std::exception& e) {
    task_failure = e.what();
  } catch (...) {
    task_failure = "Erreur interne inattendue.";
  }
  log_status_line("Tâche ping serveur" + std::string(which) + " échouée: " + task_failure);
  return std::nullopt;
}

}  // namespace

Result<records::ServerLiveStatus> get_server_live_status_body(const std::string& profile_id,
                                                              const ProfileLookup& find_server_profile) {
  PELLUX_TRY(records::ServerProfile profile, find_server_profile(profile_id));
  records::ServerLiveStatus status;
  if (!profile.server) return status;
  std::uint16_t port = profile.server->port.value_or(kDefaultServerPort);
  if (auto answer = probe_or_log(profile.server->host, port, profile.minecraftVersion, "")) {
    status.online = true;
    status.playersOnline = answer->playersOnline;
    status.playersMax = answer->playersMax;
  }
  return status;
}

records::DirectServerStatus get_direct_server_status_body(const std::string& host, std::optional<std::uint16_t> port) {
  records::DirectServerStatus status;
  if (auto answer = probe_or_log(host, port.value_or(kDefaultServerPort), "", " épinglé")) {
    status.online = true;
    status.playersOnline = answer->playersOnline;
    status.playersMax = answer->playersMax;
  }
  return status;
}

}  // namespace pellux::server_profiles
