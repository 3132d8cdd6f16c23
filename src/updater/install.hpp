#pragma once
// The update install: the installer downloaded into a private folder with progress, its minisign
// signature checked under the built-in key, then the hand-off to a restart script started in a
// session of its own, and the request to end the launcher.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "jobs/job.hpp"
#include "platform/process.hpp"
#include "records/events.hpp"
#include "records/update.hpp"
#include "util/result.hpp"

namespace pellux::updater {

inline constexpr auto kProgressEvent = records::kUpdateProgressEvent;

struct InstallContext {
  // Progress on the job's event (`launcher:update-progress` for the command); its stop ends the
  // download, the private folder removed.
  jobs::Job job;
  // Asks the application to end with this status; called before the command answers.
  std::function<void(int status)> request_exit;
  // Test seams: the shell that runs the script, and what starts it (platform::spawn_process).
  std::string shell = "/bin/sh";
  std::function<Result<platform::ChildProcess>(const platform::SpawnOptions&)> spawn;
};

// The offer's version as it goes into file names: trimmed, non-empty, only [0-9A-Za-z.+-].
Result<std::string> file_name_version(std::string_view version);

// "PelluxLauncher-{version}-setup.run"
std::string installer_file_name(std::string_view version);
// The trusted comment packaging signs with: the installer's name for the version, a leading "v"
// dropped.
std::string signed_installer_name(std::string_view version);
// "PelluxLauncher-update-{version}-restart.sh"
std::string restart_script_file_name(std::string_view version);

struct VerifiedInstaller {
  std::filesystem::path folder;     // the private folder made for this install
  std::filesystem::path installer;  // executable (0700) once verified
  std::string version;              // as in the file names
};

// Download and signature check, up to and including the "install" event. A failure or refusal
// removes the private folder with what it holds.
Result<VerifiedInstaller> download_verified_installer(const records::LauncherUpdateInfo& offer, const jobs::Job& job);

// The running launcher's executable (/proc/self/exe, a " (deleted)" mark removed).
Result<std::filesystem::path> launcher_executable_path();

// The whole command: download, check, hand-off; true once the exit has been requested. The folder
// stays only for a started hand-off.
Result<bool> install_launcher_update(const records::LauncherUpdateInfo& offer, const InstallContext& context);

}  // namespace pellux::updater
