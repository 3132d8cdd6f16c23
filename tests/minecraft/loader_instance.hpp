#pragma once
// An instance as the loader steps read it: its game version, loader and loader version.
#include <optional>
#include <string>
#include <utility>

#include "records/instance.hpp"

namespace pellux::testing {

inline records::MinecraftInstance loader_instance(records::LoaderType loader, std::string game,
                                                  std::optional<std::string> loader_version) {
  records::MinecraftInstance out;
  out.id = "i";
  out.loader = loader;
  out.minecraftVersion = std::move(game);
  out.loaderVersion = std::move(loader_version);
  return out;
}

}  // namespace pellux::testing
