#pragma once
// `LauncherSettings`: the player's launcher-wide preferences, stored in `settings.json`, answered by
// `get_settings`/`save_settings` and read from the `settings` argument of `save_settings`.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "records/codec.hpp"

namespace pellux::records {

// Our public client of the Microsoft identity platform, used by the sign-in and the refresh, and the
// default record's client id. A build setting: cmake -DPELLUX_MICROSOFT_CLIENT_ID=<registered id>;
// the value below is the setting's default (a placeholder, not a registered client).
#ifndef PELLUX_MICROSOFT_CLIENT_ID
#define PELLUX_MICROSOFT_CLIENT_ID "4c2e8a1b-7f3d-4e5a-9b6c-1d2e3f4a5b6c"
#endif
inline constexpr std::string_view kBuiltInMicrosoftClientId = PELLUX_MICROSOFT_CLIENT_ID;

// Member initialisers are the default record (the content of a newly created `settings.json`);
// readers never use them to fill keys missing from an existing file.
struct LauncherSettings {
  std::uint32_t memoryMinMb = 2048;
  std::uint32_t memoryMaxMb = 8192;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  std::string javaPath;
  bool closeLauncherOnGameStart = false;
  bool sessionLogsWindow = false;
  std::string microsoftClientId = std::string(kBuiltInMicrosoftClientId);

  bool operator==(const LauncherSettings&) const = default;
};

inline LauncherSettings default_launcher_settings() { return LauncherSettings{}; }

template <>
struct RecordDef<LauncherSettings> {
  static constexpr std::string_view name = "LauncherSettings";
  static constexpr auto fields = std::tuple{
      required("memoryMinMb", &LauncherSettings::memoryMinMb),
      required("memoryMaxMb", &LauncherSettings::memoryMaxMb),
      required("width", &LauncherSettings::width),
      required("height", &LauncherSettings::height),
      required("javaPath", &LauncherSettings::javaPath),
      required("closeLauncherOnGameStart", &LauncherSettings::closeLauncherOnGameStart),
      // Files written before this key existed read as false; a save without it would turn it off,
      // so the page sends it.
      defaulted("sessionLogsWindow", &LauncherSettings::sessionLogsWindow).sent_always_by_page(),
      required("microsoftClientId", &LauncherSettings::microsoftClientId),
  };
};

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_SETTINGS_RECORDS(X) \
  X(LauncherSettings, "LauncherSettings")
PELLUX_SETTINGS_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
