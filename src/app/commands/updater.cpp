// Commands of self-update. The bodies are not built yet: a call whose
// arguments read answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "records/update.hpp"

namespace pellux::app {

void cmd_check_launcher_update(Reply reply) { reply(not_yet_available()); }

void cmd_install_launcher_update(Reply reply, records::LauncherUpdateInfo) { reply(not_yet_available()); }

}  // namespace pellux::app
