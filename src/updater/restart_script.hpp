#pragma once
// The shell script that finishes an update once the launcher has ended: it waits for the launcher's
// process to go (60 tries, one second apart), runs the installer as `sh <installer> --silent`, then
// starts the first launcher it finds, detached, and removes itself.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace pellux::updater {

// `text` between single quotes for a POSIX shell, each "'" written as '\''; bytes kept as they are.
std::string sh_quoted(std::string_view text);

// The script's text (LF endings) for this installer, the running launcher's path and its pid.
std::string restart_script_text(const std::filesystem::path& installer, const std::filesystem::path& launcher,
                                pid_t launcher_pid);

}  // namespace pellux::updater
