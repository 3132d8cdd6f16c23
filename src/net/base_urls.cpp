/*
 * Holds the fixed table behind the Service enum and resolves a service to its base address.
 * service_row finds a row by a linear scan. base_url reads that row's environment variable on each
 * call and falls back to the built-in default. service_url only appends a path. Nothing is cached,
 * so a changed variable takes effect on the next call.
 */
#include "net/base_urls.hpp"

#include <array>
#include <cstdlib>

namespace pellux::net {

namespace {

// Lookup goes by each row's service field, not by position. Order matters only to callers of
// service_rows, and an enumerator without a row would quietly get the first row.
constexpr std::array kRows{
    ServiceRow{Service::MojangMeta, "PELLUX_MOJANG_META_URL", "https://piston-meta.mojang.com"},
    ServiceRow{Service::MojangLauncherMeta, "PELLUX_MOJANG_LAUNCHER_META_URL", "https://launchermeta.mojang.com"},
    ServiceRow{Service::MojangAssets, "PELLUX_MOJANG_ASSETS_URL", "https://resources.download.minecraft.net"},
    ServiceRow{Service::MojangLibraries, "PELLUX_MOJANG_LIBRARIES_URL", "https://libraries.minecraft.net"},
    ServiceRow{Service::FabricMeta, "PELLUX_FABRIC_META_URL", "https://meta.fabricmc.net"},
    ServiceRow{Service::QuiltMeta, "PELLUX_QUILT_META_URL", "https://meta.quiltmc.org"},
    ServiceRow{Service::ForgeMaven, "PELLUX_FORGE_MAVEN_URL", "https://maven.minecraftforge.net"},
    ServiceRow{Service::NeoforgeMaven, "PELLUX_NEOFORGE_MAVEN_URL", "https://maven.neoforged.net"},
    ServiceRow{Service::MicrosoftLogin, "PELLUX_MICROSOFT_LOGIN_URL", "https://login.microsoftonline.com"},
    ServiceRow{Service::XboxUserAuth, "PELLUX_XBOX_USER_AUTH_URL", "https://user.auth.xboxlive.com"},
    ServiceRow{Service::Xsts, "PELLUX_XSTS_URL", "https://xsts.auth.xboxlive.com"},
    ServiceRow{Service::MinecraftServices, "PELLUX_MINECRAFT_SERVICES_URL", "https://api.minecraftservices.com"},
    ServiceRow{Service::Modrinth, "PELLUX_MODRINTH_URL", "https://api.modrinth.com"},
    // The maker's two hosts: reserved names until a real deployment sets them.
    ServiceRow{Service::Services, "PELLUX_SERVICES_URL", "https://services.pellux.example"},
    ServiceRow{Service::Social, "PELLUX_SOCIAL_URL", "https://social.pellux.example"},
    ServiceRow{Service::HeadAvatar, "PELLUX_HEAD_AVATAR_URL", "https://mc-heads.net"},
};

}  // namespace

std::span<const ServiceRow> service_rows() { return kRows; }

const ServiceRow& service_row(Service service) {
  for (const ServiceRow& row : kRows) {
    if (row.service == service) return row;
  }
  return kRows.front();  // unreachable: every enumerator has its row
}

std::string base_url(Service service) {
  const ServiceRow& row = service_row(service);
  std::string url;
  // Read at every call: tests and e2e flows change it while the process runs.
  const char* set = std::getenv(std::string(row.env_name).c_str());
  // An empty variable counts as unset, so PELLUX_MODRINTH_URL set to "" keeps the default.
  if (set && *set) url = set;
  else url = row.default_url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string service_url(Service service, std::string_view path) {
  // No separator is added or checked here, so a path without a leading "/" is glued straight onto
  // the host.
  return base_url(service) + std::string(path);
}

}  // namespace pellux::net
