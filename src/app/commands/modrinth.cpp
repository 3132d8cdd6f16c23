// Commands of Modrinth content: each reads its arguments in order. The bodies are not built yet,
// so a call with good arguments answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"
#include "records/modrinth.hpp"

namespace pellux::app {

Answer cmd_search_modrinth(const CommandCall& call) {
  PELLUX_ARG(records::ModrinthSearchInput, input, "input");
  return not_yet_available();
}

Answer cmd_install_modrinth_content(const CommandCall& call) {
  PELLUX_ARG(std::string, project_id, "projectId");
  PELLUX_ARG(std::string, project_type, "projectType");
  PELLUX_ARG(std::string, instance_id, "instanceId");
  return not_yet_available();
}

Answer cmd_install_modrinth_modpack(const CommandCall& call) {
  PELLUX_ARG(std::string, project_id, "projectId");
  PELLUX_ARG(std::optional<std::string>, preferred_minecraft_version, "preferredMinecraftVersion");
  PELLUX_ARG(std::optional<std::string>, preferred_loader, "preferredLoader");
  return not_yet_available();
}

}  // namespace pellux::app
