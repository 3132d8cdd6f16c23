#include "storage/instance_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/data_dir.hpp"
#include "records/codec.hpp"
#include "storage/data_folder.hpp"
#include "storage/store_file.hpp"
#include "util/file_lock.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"
#include "util/io_error.hpp"
#include "util/picture_size.hpp"
#include "util/random.hpp"
#include "util/time_text.hpp"
#include "util/unicode.hpp"

namespace pellux::storage {
namespace {

constexpr std::size_t kBannerMaxBytes = 8'500'000;
constexpr std::uint16_t kDefaultServerPort = 25565;
constexpr std::uint32_t kMinMemoryMb = 512;

Error not_found() { return fail(ErrorKind::NotFound, std::string(kInstanceNotFoundText)); }

Result<std::filesystem::path> instance_file(std::string_view id) {
  auto dir = instance_dir(id);
  if (!dir) return dir;
  return *dir / std::string(kInstanceFileName);
}

bool valid_accent(const std::string& accent) {
  if (accent.size() != 7 || accent[0] != '#') return false;
  return std::all_of(accent.begin() + 1, accent.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view t = util::trim_unicode(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

bool is_valid_instance_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool is_image_data_url(std::string_view text) {
  for (std::string_view prefix : {"data:image/png;base64,", "data:image/jpeg;base64,", "data:image/webp;base64,"}) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

namespace {

// The folders under `instances/` (a link to a folder counts as no folder), in the folder's order.
Result<std::vector<std::filesystem::path>> instance_folders() {
  if (auto st = ensure_data_layout(); !st) return std::move(st).take_error();
  PELLUX_TRY(auto root, instances_dir());
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  if (ec) return util::io_error(ec);
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return util::io_error(ec);
    std::error_code st_ec;
    auto status = it->symlink_status(st_ec);
    if (st_ec || status.type() != std::filesystem::file_type::directory) continue;
    if (util::is_atomic_temporary_name(it->path().filename().string())) continue;  // not made whole yet
    folders.push_back(it->path());
  }
  if (ec) return util::io_error(ec);
  return folders;
}

// Without a single escape in the text, every string stands in it literally: a file whose text
// holds no `"<id>"` cannot name that id, and need not be parsed.
bool may_name_id(std::string_view text, std::string_view id) {
  if (text.find('\\') != std::string_view::npos) return true;
  std::string quoted;
  quoted.reserve(id.size() + 2);
  quoted.append(1, '"').append(id).append(1, '"');
  return text.find(quoted) != std::string_view::npos;
}

// The usable record of one folder; with `wanted`, only a record of that id.
std::optional<records::MinecraftInstance> read_instance_folder(const std::filesystem::path& folder,
                                                                std::optional<std::string_view> wanted) {
  auto text = util::read_file_bytes(folder / std::string(kInstanceFileName));
  if (!text) return std::nullopt;
  if (wanted && !may_name_id(*text, *wanted)) return std::nullopt;
  if (!util::is_valid_utf8(*text)) return std::nullopt;
  auto record = records::from_text<records::MinecraftInstance>(*text);
  if (!record) return std::nullopt;
  // An id that could not name its own folder would lead paths elsewhere; such a record is unusable.
  if (!is_valid_instance_id(record->id)) return std::nullopt;
  if (wanted && record->id != *wanted) return std::nullopt;
  return std::move(*record);
}

// Reads every folder's record. A large library is read by a few threads side by side (the work is
// many small reads and parses); slot i is folder i's, so the result keeps the folders' order.
std::vector<records::MinecraftInstance> read_instance_folders(const std::vector<std::filesystem::path>& folders,
                                                              std::optional<std::string_view> wanted) {
  constexpr std::size_t kFoldersPerThread = 512;
  std::vector<std::optional<records::MinecraftInstance>> slots(folders.size());
  auto read_range = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) slots[i] = read_instance_folder(folders[i], wanted);
  };
  const std::size_t threads = std::clamp<std::size_t>(
      std::min<std::size_t>(std::thread::hardware_concurrency(), folders.size() / kFoldersPerThread), 1, 8);
  if (threads == 1) {
    read_range(0, folders.size());
  } else {
    const std::size_t per = (folders.size() + threads - 1) / threads;
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < threads; ++t) {
      workers.emplace_back(read_range, std::min(folders.size(), t * per), std::min(folders.size(), (t + 1) * per));
    }
    read_range(0, std::min(folders.size(), per));
  }  // the workers join here
  std::vector<records::MinecraftInstance> out;
  for (auto& slot : slots) {
    if (slot) out.push_back(std::move(*slot));
  }
  return out;
}

void newest_first(std::vector<records::MinecraftInstance>& instances) {
  std::stable_sort(instances.begin(), instances.end(),
                   [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
}

}  // namespace

Result<std::vector<records::MinecraftInstance>> list_instances_body() {
  PELLUX_TRY(auto folders, instance_folders());
  auto out = read_instance_folders(folders, std::nullopt);
  newest_first(out);
  return out;
}

// Every folder may hold a record of this id (a copied folder does); the newest one counts, as in
// the list. Only files that can name the id are parsed.
Result<records::MinecraftInstance> get_instance(std::string_view id) {
  if (!is_valid_instance_id(id)) return not_found();
  PELLUX_TRY(auto folders, instance_folders());
  auto matches = read_instance_folders(folders, id);
  if (matches.empty()) return not_found();
  newest_first(matches);
  return std::move(matches.front());
}

Result<std::filesystem::path> instance_dir(std::string_view id) {
  if (!is_valid_instance_id(id)) return not_found();
  auto root = instances_dir();
  if (!root) return root;
  return *root / std::string(id);
}

Result<std::filesystem::path> instance_game_dir(std::string_view id) {
  auto dir = instance_dir(id);
  if (!dir) return dir;
  return *dir / std::string(kGameFolderName);
}

Result<util::UniqueFd> hold_instance_files(std::string_view id) {
  PELLUX_TRY(auto dir, instance_dir(id));
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::status(dir, ec))) return not_found();
  // Shared: writers never keep each other out, only a sync's exclusive hold does.
  PELLUX_TRY(auto held, util::try_lock_folder_across_processes(dir, util::LockShare::Shared));
  if (!held) return fail(ErrorKind::Locked, std::string(kInstanceSyncingText));
  return std::move(*held);
}

Status save_instance(const records::MinecraftInstance& instance) {
  auto dir = instance_dir(instance.id);
  if (!dir) return std::move(dir).take_error();
  if (auto st = platform::create_private_dir(*dir); !st) return st;
  return detail::write_store_file(*dir / std::string(kInstanceFileName), records::to_pretty(instance));
}

Result<records::MinecraftInstance> update_instance(
    std::string_view id, const std::function<Status(records::MinecraftInstance&)>& change) {
  auto path = instance_file(id);
  if (!path) return std::move(path).take_error();
  util::FileLock lock(*path);
  auto instance = get_instance(id);
  if (!instance) return instance;
  if (auto st = change(*instance); !st) return std::move(st).take_error();
  if (auto st = save_instance(*instance); !st) return std::move(st).take_error();
  return instance;
}

Result<records::MinecraftInstance> create_instance_body(const records::CreateInstanceInput& input) {
  if (auto st = ensure_data_layout(); !st) return std::move(st).take_error();
  std::string now = util::now_rfc3339();
  records::MinecraftInstance instance{};
  instance.id = util::random_uuid_v4();
  instance.name = std::string(util::trim_unicode(input.name));
  instance.minecraftVersion = std::string(util::trim_unicode(input.minecraftVersion));
  instance.loader = input.loader;
  if (input.loaderVersion && !util::is_unicode_blank(*input.loaderVersion)) instance.loaderVersion = input.loaderVersion;
  instance.createdAt = now;
  instance.updatedAt = now;
  instance.autoConnect = false;
  instance.preservePersonalFiles = true;
  instance.playTimeSeconds = 0;
  instance.pinned = false;
  if (instance.name.empty()) return fail(ErrorKind::Invalid, "Le nom de l'instance est vide.");

  // Made whole beside its place, then renamed into it: a kill or a full disk midway never leaves
  // a folder under the instance's id without its instance.json (the staging folder is swept).
  PELLUX_TRY(auto place, instance_dir(instance.id));
  const std::filesystem::path staging = place.parent_path() / util::atomic_temporary_name(instance.id);
  auto made = [&]() -> Status {
    for (const char* sub : {"mods", "config", "resourcepacks", "shaderpacks", "saves"}) {
      PELLUX_CHECK(platform::create_private_dir(staging / std::string(kGameFolderName) / sub));
    }
    PELLUX_CHECK(detail::write_store_file(staging / std::string(kInstanceFileName), records::to_pretty(instance)));
    if (::rename(staging.c_str(), place.c_str()) != 0) return util::io_error(errno);
    return {};
  }();
  if (!made) {
    (void)util::remove_tree(staging);
    return std::move(made).take_error();
  }
  return instance;
}

Result<bool> delete_instance_body(std::string_view id) {
  PELLUX_TRY(auto folder, instance_dir(id));
  PELLUX_TRY(auto file, instance_file(id));
  util::FileLock lock(file);
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    return util::io_error(errno);
  }
  // A link in place of the folder goes as a link, never what it points to.
  if (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) return util::io_error(ENOTDIR);
  // Not while its profile syncs: the run would put files back into a folder that is gone.
  std::optional<util::UniqueFd> held;
  if (S_ISDIR(st.st_mode)) {
    PELLUX_TRY(held, hold_instance_files(id));
  }
  // Out of its place in one step, then emptied: a kill midway leaves either the whole instance or
  // a temporary sibling that the start-up sweep removes, never an instance cut in part.
  const std::filesystem::path doomed = folder.parent_path() / util::atomic_temporary_name(std::string(id));
  if (::rename(folder.c_str(), doomed.c_str()) != 0) return util::io_error(errno);
  PELLUX_CHECK(util::remove_tree(doomed));
  return true;
}

Result<records::MinecraftInstance> update_personal_profile_store(const records::PersonalProfileInput& input) {
  return update_instance(input.id, [&](records::MinecraftInstance& instance) -> Status {
    if (instance.sourceProfileId) return fail(ErrorKind::Invalid, "Ce profil est géré par Pellux Hub.");
    if (input.banner) {
      if (!is_image_data_url(*input.banner)) {
        return fail(ErrorKind::Invalid, "Bannière invalide : PNG, JPG/JPEG ou WEBP uniquement.");
      }
      if (input.banner->size() > kBannerMaxBytes) {
        return fail(ErrorKind::Invalid, "Bannière trop lourde (maximum environ 6 Mo).");
      }
      if (util::data_url_announces_oversized_picture(*input.banner)) {
        return fail(ErrorKind::Invalid, std::string(util::kOversizedPictureText));
      }
    }
    if (input.accent && !valid_accent(*input.accent)) {
      return fail(ErrorKind::Invalid, "Couleur invalide. Utilise un format #RRGGBB.");
    }

    instance.pinned = input.pinned;
    instance.customDescription = trimmed_or_none(input.description);
    instance.customBanner = input.banner;
    instance.customAccent = input.accent;
    instance.serverHost = trimmed_or_none(input.serverHost);
    if (instance.serverHost) {
      instance.serverPort = input.serverPort.value_or(kDefaultServerPort);
    } else {
      instance.serverPort.reset();
    }
    if (input.autoConnect) instance.autoConnect = *input.autoConnect && instance.serverHost.has_value();
    instance.updatedAt = util::now_rfc3339();
    return {};
  });
}

Result<records::MinecraftInstance> update_instance_preferences_store(const records::InstancePreferencesInput& input) {
  return update_instance(input.id, [&](records::MinecraftInstance& instance) -> Status {
    if (input.memoryMinMb.has_value() != input.memoryMaxMb.has_value())
      return fail(ErrorKind::Invalid, "Définis les deux valeurs RAM ou laisse les deux en automatique.");
    if (input.memoryMinMb) {
      if (*input.memoryMinMb < kMinMemoryMb) {
        return fail(ErrorKind::Invalid, "La RAM minimum doit être d'au moins 512 Mo.");
      }
      if (*input.memoryMaxMb < *input.memoryMinMb)
        return fail(ErrorKind::Invalid, "La RAM maximum doit être supérieure ou égale à la RAM minimum.");
    }
    instance.memoryMinMb = input.memoryMinMb;
    instance.memoryMaxMb = input.memoryMaxMb;
    instance.autoConnect = input.autoConnect;
    instance.preservePersonalFiles = input.preservePersonalFiles;
    return {};
  });
}

}  // namespace pellux::storage
