#include "storage/instance_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/data_dir.hpp"
#include "records/codec.hpp"
#include "storage/data_folder.hpp"
#include "storage/options_convert.hpp"
#include "storage/store_file.hpp"
#include "util/file_lock.hpp"
#include "util/io_error.hpp"
#include "util/random.hpp"
#include "util/time_text.hpp"
#include "util/unicode.hpp"

namespace pellux::storage {
namespace {

constexpr std::size_t kBannerMaxBytes = 8'500'000;
constexpr std::uint16_t kDefaultServerPort = 25565;
constexpr std::uint32_t kMinMemoryMb = 512;

Error not_found() { return fail(std::string(kInstanceNotFoundText)); }

Result<std::filesystem::path> instance_file(std::string_view id) {
  auto dir = instance_dir(id);
  if (!dir) return dir;
  return *dir / std::string(kInstanceFileName);
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool has_drive_prefix(std::string_view t) {
  return t.size() >= 2 && t[1] == ':' && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'));
}

// The next component after a separator run, as the Windows prefix parser splits it.
std::string_view next_component(std::string_view s, std::string_view& rest) {
  std::size_t end = 0;
  while (end < s.size() && !is_sep(s[end])) ++end;
  rest = end < s.size() ? s.substr(end + 1) : std::string_view{};
  return s.substr(0, end);
}

// Windows rules, kept on Linux because these paths come from pages and manifests written for
// Windows: "C:\x", "\\server\share", "\\?\..." and "\\.\..." are absolute.
bool is_absolute_windows(std::string_view t) {
  if (t.size() >= 2 && is_sep(t[0]) && is_sep(t[1])) {
    std::string_view rest = t.substr(2);
    if (rest.size() >= 2 && rest[0] == '?' && rest[1] == '\\' && t.substr(0, 4).find('/') == std::string_view::npos)
      return true;  // verbatim
    if (rest.size() >= 2 && rest[0] == '.' && is_sep(rest[1])) return true;  // device namespace
    std::string_view after;
    std::string_view server = next_component(rest, after);
    std::string_view tail;
    std::string_view share = next_component(after, tail);
    return !server.empty() && !share.empty();  // network share
  }
  return has_drive_prefix(t) && t.size() >= 3 && is_sep(t[2]);
}

// Removes `name` under `parent_fd` and everything inside it without ever following a symbolic
// link: a link is removed as a link, so nothing outside the folder can be reached.
Status remove_tree_at(int parent_fd, const char* name) {
  if (::unlinkat(parent_fd, name, 0) == 0) return {};
  if (errno == ENOENT) return {};
  if (errno != EISDIR && errno != EPERM) return fail(util::io_error_text(errno));
  int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return fail(util::io_error_text(errno));
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int err = errno;
    ::close(fd);
    return fail(util::io_error_text(err));
  }
  Status result;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) result = fail(util::io_error_text(errno));
      break;
    }
    std::string_view n(entry->d_name);
    if (n == "." || n == "..") continue;
    if (auto st = remove_tree_at(::dirfd(dir), entry->d_name); !st) {
      result = st;
      break;
    }
  }
  ::closedir(dir);
  if (!result) return result;
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return fail(util::io_error_text(errno));
  return {};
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

Result<std::vector<records::MinecraftInstance>> list_instances_body() {
  if (auto st = ensure_data_layout(); !st) return std::move(st).take_error();
  auto root = instances_dir();
  if (!root) return std::move(root).take_error();

  std::vector<records::MinecraftInstance> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(*root, ec);
  if (ec) return fail(util::io_error_text(ec));
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(util::io_error_text(ec));
    std::error_code st_ec;
    // A symbolic link to a folder counts as no folder.
    auto status = it->symlink_status(st_ec);
    if (st_ec || status.type() != std::filesystem::file_type::directory) continue;
    auto text = util::read_file_utf8(it->path() / std::string(kInstanceFileName));
    if (!text) continue;
    auto record = records::from_text<records::MinecraftInstance>(*text);
    if (!record) continue;
    // An id that could not name its own folder would lead paths elsewhere; such a record is unusable.
    if (!is_valid_instance_id(record->id)) continue;
    out.push_back(std::move(*record));
  }
  if (ec) return fail(util::io_error_text(ec));
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
  return out;
}

Result<records::MinecraftInstance> get_instance(std::string_view id) {
  auto all = list_instances_body();
  if (!all) return std::move(all).take_error();
  for (auto& instance : *all) {
    if (instance.id == id) return std::move(instance);
  }
  return not_found();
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

Result<std::filesystem::path> safe_relative_path(std::string_view text) {
  if (is_absolute_windows(text)) return fail("Chemin absolu interdit: " + std::string(text));
  auto dangerous = [&] { return fail("Chemin dangereux interdit: " + std::string(text)); };
  if (!text.empty() && is_sep(text[0])) return dangerous();  // root without a prefix
  if (has_drive_prefix(text)) return dangerous();            // drive without a root: "C:name"
  std::filesystem::path out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_sep(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_sep(text[i])) ++i;
    std::string_view part = text.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") return dangerous();
    // A NUL ends the name at the system call: "..\0" would reach the parent folder.
    if (part.find('\0') != std::string_view::npos) return dangerous();
    out /= std::string(part);
  }
  return out;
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
  if (instance.name.empty()) return fail("Le nom de l'instance est vide.");

  auto game = instance_game_dir(instance.id);
  if (!game) return std::move(game).take_error();
  for (const char* sub : {"mods", "config", "resourcepacks", "shaderpacks", "saves"}) {
    if (auto st = platform::create_private_dir(*game / sub); !st) return std::move(st).take_error();
  }
  if (auto st = save_instance(instance); !st) return std::move(st).take_error();
  return instance;
}

Result<bool> delete_instance_body(std::string_view id) {
  if (!is_valid_instance_id(id)) return not_found();
  auto root = instances_dir();
  if (!root) return std::move(root).take_error();
  auto file = instance_file(id);
  if (!file) return std::move(file).take_error();
  util::FileLock lock(*file);

  std::string name(id);
  int root_fd = ::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) {
    if (errno == ENOENT) return true;
    return fail(util::io_error_text(errno));
  }
  struct stat st;
  if (::fstatat(root_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    int err = errno;
    ::close(root_fd);
    if (err == ENOENT) return true;
    return fail(util::io_error_text(err));
  }
  Status removed;
  if (S_ISLNK(st.st_mode)) {
    // A link in place of the folder: remove the link, never what it points to.
    if (::unlinkat(root_fd, name.c_str(), 0) != 0 && errno != ENOENT) removed = fail(util::io_error_text(errno));
  } else if (!S_ISDIR(st.st_mode)) {
    removed = fail(util::io_error_text(ENOTDIR));
  } else {
    removed = remove_tree_at(root_fd, name.c_str());
  }
  ::close(root_fd);
  if (!removed) return std::move(removed).take_error();
  return true;
}

Result<records::MinecraftInstance> update_personal_profile_store(const records::PersonalProfileInput& input) {
  return update_instance(input.id, [&](records::MinecraftInstance& instance) -> Status {
    if (instance.sourceProfileId) return fail("Ce profil est géré par Pellux Hub.");
    if (input.banner) {
      if (!is_image_data_url(*input.banner)) return fail("Bannière invalide : PNG, JPG/JPEG ou WEBP uniquement.");
      if (input.banner->size() > kBannerMaxBytes) return fail("Bannière trop lourde (maximum environ 6 Mo).");
    }
    if (input.accent && !valid_accent(*input.accent)) return fail("Couleur invalide. Utilise un format #RRGGBB.");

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
      return fail("Définis les deux valeurs RAM ou laisse les deux en automatique.");
    if (input.memoryMinMb) {
      if (*input.memoryMinMb < kMinMemoryMb) return fail("La RAM minimum doit être d'au moins 512 Mo.");
      if (*input.memoryMaxMb < *input.memoryMinMb)
        return fail("La RAM maximum doit être supérieure ou égale à la RAM minimum.");
    }
    instance.memoryMinMb = input.memoryMinMb;
    instance.memoryMaxMb = input.memoryMaxMb;
    instance.autoConnect = input.autoConnect;
    instance.preservePersonalFiles = input.preservePersonalFiles;
    return {};
  });
}

std::vector<std::string> scan_options_lines(std::string_view text) {
  for (std::string_view raw : split_option_lines(text)) {
    std::string_view line = bare_option_line(raw);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    if (key != "resourcePacks" && key != "resource_packs") continue;
    auto list = records::from_text<std::vector<std::string>>(util::trim_unicode(line.substr(colon + 1)));
    if (!list) return {};
    return std::move(*list);
  }
  return {};
}

}  // namespace pellux::storage
