/*
 * Runs the install steps in order. The vanilla version files come first, and their parsed version
 * is passed to the Forge and NeoForge installer step. A stop check sits between the two steps.
 * Fabric and Quilt use the profile step, and any failing step returns at once.
 */
#include "minecraft/install_job.hpp"

#include "minecraft/loader_install.hpp"
#include "minecraft/vanilla_install.hpp"

namespace pellux::minecraft {

Status install_version_and_loader(const jobs::Job& job, const records::MinecraftInstance& instance) {
  PELLUX_TRY(auto version, install_vanilla_files(job, instance.minecraftVersion));
  PELLUX_CHECK(job.check_stop());
  switch (instance.loader) {
    case records::LoaderType::Vanilla:
      break;
    case records::LoaderType::Fabric:
    case records::LoaderType::Quilt:
      PELLUX_CHECK(install_profile_loader(job, instance));
      break;
    case records::LoaderType::Forge:
    case records::LoaderType::NeoForge:
      PELLUX_CHECK(install_installer_loader(job, instance, version));
      break;
  }
  job.progress({"done", 1, 1, "Instance prête."});
  return {};
}

}  // namespace pellux::minecraft
