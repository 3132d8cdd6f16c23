/*
 * Returns a copy of the pack's "minecraft" dependency, or nothing when that key is absent.
 */
#include "records/modrinth.hpp"

namespace pellux::records {

std::optional<std::string> mrpack_minecraft_version(const std::map<std::string, std::string>& dependencies) {
  auto it = dependencies.find("minecraft");
  if (it == dependencies.end()) return std::nullopt;
  return it->second;
}

}  // namespace pellux::records
