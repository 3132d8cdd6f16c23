// Commands of self-update: each reads its arguments in order. The bodies are not built yet,
// so a call with good arguments answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"
#include "records/update.hpp"

namespace pellux::app {

Answer cmd_check_launcher_update(const CommandCall&) {
  return not_yet_available();
}

Answer cmd_install_launcher_update(const CommandCall& call) {
  PELLUX_ARG(records::LauncherUpdateInfo, update, "update");
  return not_yet_available();
}

}  // namespace pellux::app
