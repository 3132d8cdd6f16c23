// Commands of self-update: each runs its body in updater and answers once.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_context.hpp"
#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "app/emit.hpp"
#include "app/exit_request.hpp"
#include "records/update.hpp"
#include "updater/check.hpp"
#include "updater/install.hpp"

namespace pellux::app {

// The check runs on this command's thread, and its result, whether an update, none or an error, is
// the single answer.
void cmd_check_launcher_update(ReplyWith<OptUpdateInfo> reply) {
  reply(updater::check_launcher_update(kLauncherVersion));
}

void cmd_install_launcher_update(ReplyWith<bool> reply, records::LauncherUpdateInfo update) {
  // The context carries a job that reports progress on kProgressEvent and the exit request, which
  // the install may make before this reply is sent.
  updater::InstallContext context;
  context.job = new_job(updater::kProgressEvent);
  context.request_exit = request_exit;
  // The lambda runs at once and turns the install's outcome into a Result<bool>: true on success,
  // otherwise the failure PELLUX_CHECK passes on.
  reply([&]() -> Result<bool> {
    PELLUX_CHECK(updater::install_launcher_update(update, context));
    return true;
  }());
}

}  // namespace pellux::app
