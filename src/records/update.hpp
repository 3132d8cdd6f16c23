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

// `latest.json`, the update descriptor. Keys outside the table are skipped whatever their type;
// a table key given twice or holding anything but a text makes it invalid.
struct LatestFile {
  std::string version;
  std::string notes;  // absent reads as ""
  std::string url;
  std::string signature;
};

template <>
struct RecordDef<LatestFile> {
  static constexpr std::string_view name = "LatestFile";
  static constexpr auto fields = std::tuple{
      required("version", &LatestFile::version),
      defaulted("notes", &LatestFile::notes),
      required("url", &LatestFile::url),
      required("signature", &LatestFile::signature),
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

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_UPDATE_RECORDS(X) \
  X(LauncherUpdateInfo, "LauncherUpdateInfo") \
  X(LatestFile, "LatestFile")
PELLUX_UPDATE_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
