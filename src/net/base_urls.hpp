#pragma once
// The one table of remote base addresses. Each row has a published default and an environment
// override `PELLUX_<NAME>_URL`, read at every call (so tests point a row at a local server); a
// trailing "/" is dropped. Callers append their own paths.
#include <span>
#include <string>
#include <string_view>

namespace pellux::net {

enum class Service {
  MojangMeta,          // PELLUX_MOJANG_META_URL          https://piston-meta.mojang.com
  MojangLauncherMeta,  // PELLUX_MOJANG_LAUNCHER_META_URL https://launchermeta.mojang.com
  MojangAssets,        // PELLUX_MOJANG_ASSETS_URL        https://resources.download.minecraft.net
  MojangLibraries,     // PELLUX_MOJANG_LIBRARIES_URL     https://libraries.minecraft.net
  FabricMeta,          // PELLUX_FABRIC_META_URL          https://meta.fabricmc.net
  QuiltMeta,           // PELLUX_QUILT_META_URL           https://meta.quiltmc.org
  ForgeMaven,          // PELLUX_FORGE_MAVEN_URL          https://maven.minecraftforge.net
  NeoforgeMaven,       // PELLUX_NEOFORGE_MAVEN_URL       https://maven.neoforged.net
  MicrosoftLogin,      // PELLUX_MICROSOFT_LOGIN_URL      https://login.microsoftonline.com
  XboxUserAuth,        // PELLUX_XBOX_USER_AUTH_URL       https://user.auth.xboxlive.com
  Xsts,                // PELLUX_XSTS_URL                 https://xsts.auth.xboxlive.com
  MinecraftServices,   // PELLUX_MINECRAFT_SERVICES_URL   https://api.minecraftservices.com
  Modrinth,            // PELLUX_MODRINTH_URL             https://api.modrinth.com
  Services,            // PELLUX_SERVICES_URL             https://services.pellux.example
  Social,              // PELLUX_SOCIAL_URL               https://social.pellux.example
  HeadAvatar,          // PELLUX_HEAD_AVATAR_URL          https://mc-heads.net
};

struct ServiceRow {
  Service service;
  std::string_view env_name;
  std::string_view default_url;
};

// Every row, in the order above.
std::span<const ServiceRow> service_rows();
const ServiceRow& service_row(Service service);

// The base address in effect: the override when set and not empty, else the default; trailing
// "/" removed.
std::string base_url(Service service);
// base_url(service) + path (path starts with "/").
std::string service_url(Service service, std::string_view path);

}  // namespace pellux::net
