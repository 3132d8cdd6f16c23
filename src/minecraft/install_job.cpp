#include "minecraft/install_job.hpp"

#include "minecraft/loader_install.hpp"
#include "minecraft/vanilla_install.hpp"

namespace pellux::minecraft {

Status install_version_and_loader(const EventSink& sink, const records::MinecraftInstance& instance,
                                  bool server_progress) {
  VanillaInstallOptions vanilla;
  vanilla.server_progress = server_progress;
  PELLUX_TRY(auto version, install_vanilla_files(sink, instance.minecraftVersion, vanilla));
  switch (instance.loader) {
    case records::LoaderType::Vanilla:
      break;
    case records::LoaderType::Fabric:
    case records::LoaderType::Quilt:
      PELLUX_CHECK(install_profile_loader(sink, instance, server_progress));
      break;
    case records::LoaderType::Forge:
    case records::LoaderType::NeoForge:
      PELLUX_CHECK(install_installer_loader(sink, instance, version, server_progress));
      break;
  }
  emit_progress(sink, {"done", 1, 1, "Instance prête."}, server_progress);
  return {};
}

}  // namespace pellux::minecraft
