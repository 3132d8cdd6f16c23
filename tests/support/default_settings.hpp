#pragma once
// The default launcher settings as `settings.json` holds them (the pretty form).

namespace pellux::testing {

inline constexpr const char* kDefaultSettingsFile =
    "{\n"
    "  \"memoryMinMb\": 2048,\n"
    "  \"memoryMaxMb\": 8192,\n"
    "  \"width\": 1280,\n"
    "  \"height\": 720,\n"
    "  \"javaPath\": \"\",\n"
    "  \"closeLauncherOnGameStart\": false,\n"
    "  \"sessionLogsWindow\": false,\n"
    "  \"microsoftClientId\": \"4c2e8a1b-7f3d-4e5a-9b6c-1d2e3f4a5b6c\"\n"
    "}";

}  // namespace pellux::testing
