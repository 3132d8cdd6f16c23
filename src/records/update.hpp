#pragma once
// `LauncherUpdateInfo`: the offer of a newer launcher, answered by the update check and sent back
// whole by the page as the `update` argument of the install.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "records/args.hpp"
#include "records/codec.hpp"

namespace pellux::records {

struct LauncherUpdateInfo {
  std::string version;    // as the descriptor writes it
  std::string notes;      // never blank when built by the check
  std::string url;        // the installer's address
  std::string signature;  // minisign text, or Base64 of it
};

template <>
struct RecordDef<LauncherUpdateInfo> {
  static constexpr std::string_view name = "LauncherUpdateInfo";
  static constexpr auto fields = std::tuple{
      required("version", &LauncherUpdateInfo::version),
      required("notes", &LauncherUpdateInfo::notes),
      required("url", &LauncherUpdateInfo::url),
      required("signature", &LauncherUpdateInfo::signature),
  };
};

// The `update` argument of `install_launcher_update`.
inline Result<LauncherUpdateInfo> arg_install_launcher_update(const nlohmann::json& args) {
  return arg<LauncherUpdateInfo>(args, "install_launcher_update", "update");
}

// The check's answer: the offer, or the bare null when nothing newer exists.
inline std::string serialize_launcher_update_info(const std::optional<LauncherUpdateInfo>& offer) {
  return to_compact(offer);
}

}  // namespace pellux::records
