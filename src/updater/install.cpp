/*
 * Downloads a launcher installer into a fresh update folder, verifies its minisign signature
 * against the built-in public key and the expected signed file name, then writes a restart script,
 * starts it in its own session and asks the launcher to exit. The installer is created 0600,
 * flushed to disk, read back from its start for verification, and made 0700 only afterwards.
 * FolderCleanup removes the folder on every early return until its keep flag is set.
 * install_launcher_update sets up its own guard for the steps that follow a successful download.
 * Progress events report the download as bytes arrive, followed by a single install event.
 */
#include "updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "net/download.hpp"
#include "records/codec.hpp"
#include "records/results.hpp"
#include "updater/minisign.hpp"
#include "updater/public_key.hpp"
#include "updater/restart_script.hpp"
#include "updater/update_folder.hpp"
#include "util/error_texts.hpp"
#include "util/fd_io.hpp"
#include "util/fs/tree.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::updater {
namespace {

constexpr std::string_view kDownloadMessage = "Téléchargement de la mise à jour…";
constexpr std::string_view kInstallMessage = "Installation de la mise à jour…";

// With no sink set, nothing is sent. The payload goes out as compact JSON under kProgressEvent.
void send_progress(const EventSink& events, std::string_view stage, std::uint64_t current, std::uint64_t total,
                   std::string_view message) {
  if (!events) return;
  records::ProgressPayload payload{std::string(stage), current, total, std::string(message)};
  events(kProgressEvent, records::to_compact(payload));
}

// Created anew, never through a link, readable by us only.
Result<util::UniqueFd> create_private_file(const std::filesystem::path& path, int flags, mode_t mode) {
  // O_EXCL and O_NOFOLLOW make the open fail when a file or link already exists at the path,
  // instead of writing through it.
  util::UniqueFd fd = util::open_fd(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (!fd) return util::io_error(errno);
  if (::fchmod(fd.get(), mode) != 0) return util::io_error(errno);  // whatever the umask
  return fd;
}

// The written file read back from its start, piece by piece, through `feed`.
Status read_back(int fd, const std::function<void(std::string_view)>& feed) {
  char buffer[64 * 1024];
  // The file is rewound first, so verification sees the whole file whatever offset the earlier
  // writes left.
  if (::lseek(fd, 0, SEEK_SET) < 0) {
    return fail(ErrorKind::Io, "Impossible de relire la mise à jour: " + util::io_error_text(errno));
  }
  for (;;) {
    std::int64_t n = util::read_some(fd, buffer, sizeof buffer);
    if (n < 0) return fail(ErrorKind::Io, "Impossible de relire la mise à jour: " + util::io_error_text(errno));
    // A read of zero bytes is the end of the file, so feed receives every byte once, in order, in
    // pieces of up to 64 KiB.
    if (n == 0) return {};
    feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

// A failed or refused attempt leaves no installer behind: its folder goes unless kept.
struct FolderCleanup {
  std::filesystem::path folder;
  bool keep = false;
  ~FolderCleanup() {
    // An empty folder means the open hook never ran, so there is nothing to remove. A failed
    // removal is ignored.
    if (!keep && !folder.empty()) (void)util::remove_tree(folder);
  }
};

}  // namespace

// Trims Unicode blanks, then allows only ASCII letters, digits, '.', '+' and '-'. For example, "
// 1.4.0+b2 " gives "1.4.0+b2", "1.4/0" is refused, and "v1.4.0" passes with its v. The error
// quotes the untrimmed version as a JSON string.
Result<std::string> file_name_version(std::string_view version) {
  std::string_view trimmed = util::trim_unicode(version);
  bool usable = !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '+' ||
           c == '-';
  });
  // "." and ".." alone are allowed characters but would name no file of their own.
  if (!usable || trimmed == "." || trimmed == "..") {
    return fail(ErrorKind::Invalid, "latest.json invalide: version inutilisable dans un nom de fichier: " +
                                        records::json_string(version));
  }
  return std::string(trimmed);
}

std::string installer_file_name(std::string_view version) {
  return "PelluxLauncher-" + std::string(version) + "-setup.run";
}

std::string signed_installer_name(std::string_view version) {
  // The leading v is dropped only here. For version "v1.4.0", the expected signed name is
  // "PelluxLauncher-1.4.0-setup.run", while the file on disk is named
  // "PelluxLauncher-v1.4.0-setup.run".
  if (version.starts_with('v')) version.remove_prefix(1);
  return installer_file_name(version);
}

std::string restart_script_file_name(std::string_view version) {
  return "PelluxLauncher-update-" + std::string(version) + "-restart.sh";
}

Result<VerifiedInstaller> download_verified_installer(const records::LauncherUpdateInfo& offer,
                                                      const EventSink& events) {
  // The version is checked before any folder is made or any byte is downloaded.
  PELLUX_TRY(std::string version, file_name_version(offer.version));
  VerifiedInstaller out;
  out.version = version;

  FolderCleanup cleanup;
  net::FileDownload download;
  download.request.url = offer.url;
  download.hooks.accept = [](const net::Response& head) -> Status {
    if (head.success()) return {};
    return fail(ErrorKind::Network, "Téléchargement: HTTP " + net::status_text(head.status));
  };
  // The folder is made only when the download opens its file. cleanup.folder is set at once, so
  // any later failure removes the folder.
  download.hooks.open = [&]() -> Result<net::TempFile> {
    auto folder = make_update_folder();
    if (!folder) return fail(ErrorKind::Io, "Impossible de créer le fichier de mise à jour: " + folder.error());
    out.folder = cleanup.folder = *folder;
    out.installer = out.folder / installer_file_name(version);
    // Mode 0600: the file stays readable by us only and not executable until it has been verified.
    auto file = net::TempFile::create(out.installer, 0600);
    if (!file) return fail(ErrorKind::Io, "Impossible de créer le fichier de mise à jour: " + file.error());
    return file;
  };
  std::uint64_t written = 0;
  std::uint64_t total = 0;
  // The last reported figures are kept so the final install event can use them.
  download.hooks.progress = [&](std::uint64_t so_far, std::uint64_t announced) {
    written = so_far;
    total = announced;
    send_progress(events, "download", written, total, kDownloadMessage);
  };
  download.hooks.write_failure_prefix = "Écriture de la mise à jour impossible: ";
  // The wording depends on whether the server had already answered: "interrompu" if it had,
  // "impossible" if it had not.
  download.word_failure = [](Error client, bool answered) {
    std::string prefix = answered ? "Téléchargement interrompu: " : "Téléchargement impossible: ";
    return fail(ErrorKind::Network, prefix + client.text);
  };
  PELLUX_TRY(net::TempFile file, net::download_to_file(download));
  // The installer is flushed to disk before it is verified and handed to the restart script, which
  // runs after the launcher has ended.
  if (::fsync(file.fd()) != 0) return util::io_error(errno);

  auto key = parse_public_key(builtin_update_public_key());
  if (!key) return fail(ErrorKind::Invalid, "Clé publique de mise à jour invalide: " + key.error());
  // The offer's signature text is turned into a minisign text, then parsed. Either step failing
  // ends the update here.
  PELLUX_TRY(std::string text, signature_text_from_offer(offer.signature));
  PELLUX_TRY(Signature signature, parse_signature(text));
  const int fd = file.fd();
  // The file is streamed through read_back into the verifier. A bad signature fails here, before
  // the name check.
  PELLUX_CHECK(verify_signature(*key, signature, [fd](const auto& feed) { return read_back(fd, feed); }));
  // Packaging signs each installer with its own name: an older signed release offered under a
  // newer version is refused like a bad signature.
  if (signature.trusted_comment != signed_installer_name(version)) {
    // For example, version "1.5.0" requires the trusted comment "PelluxLauncher-1.5.0-setup.run".
    return fail(ErrorKind::Invalid, std::string(kSignatureRefusedText));
  }

  // Executable only once verified.
  if (::fchmod(fd, 0700) != 0) return util::io_error(errno);
  // The result of close is checked before the installer is kept.
  PELLUX_CHECK(file.close());
  file.keep();
  // When the server announced no total (0), the byte count is used instead: 5000 written with
  // total 0 reports 5000 of 5000.
  std::uint64_t done = std::max(written, total);
  send_progress(events, "install", done, done, kInstallMessage);
  // This is set last, so every earlier return removes the folder.
  cleanup.keep = true;
  return out;
}

Result<std::filesystem::path> launcher_executable_path() {
  // readlink neither adds a terminating NUL nor reports truncation. A result that fills the buffer
  // may have been cut short, so the buffer doubles and the read is retried: 4096, then 8192, and
  // so on.
  std::string buffer(4096, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return fail(ErrorKind::Io, util::err_launcher_path_missing(util::io_error_text(errno)));
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  // A launcher replaced while it runs still names its old path.
  constexpr std::string_view kDeleted = " (deleted)";
  // For example, "/opt/p/launcher (deleted)" becomes "/opt/p/launcher".
  if (std::string_view(buffer).ends_with(kDeleted)) buffer.resize(buffer.size() - kDeleted.size());
  return std::filesystem::path(buffer);
}

Result<bool> install_launcher_update(const records::LauncherUpdateInfo& offer, const InstallContext& context) {
  PELLUX_TRY(VerifiedInstaller verified, download_verified_installer(offer, context.events));
  // This is a new guard, because the download's own guard was released on success. It removes the
  // folder if finding the launcher or preparing the script fails.
  FolderCleanup cleanup{verified.folder};
  PELLUX_TRY(std::filesystem::path launcher, launcher_executable_path());

  std::filesystem::path script = verified.folder / restart_script_file_name(verified.version);
  {
    auto file = create_private_file(script, O_WRONLY, 0700);
    if (!file) return fail(ErrorKind::Io, util::err_restart_prepare(file.error()));
    // The script text is built from the installer path, the launcher path and this process's id.
    int err = util::write_all(file->get(), restart_script_text(verified.installer, launcher, ::getpid()));
    if (err != 0) return fail(ErrorKind::Io, util::err_restart_prepare(util::io_error_text(err)));
    // A failed close also counts as a failure to prepare the restart.
    if ((err = file->close()) != 0) return fail(ErrorKind::Io, util::err_restart_prepare(util::io_error_text(err)));
  }

  platform::SpawnOptions options;
  options.program = context.shell;
  // The script is passed to the shell as its argument, not executed directly.
  options.args = {script.native()};
  options.input = platform::StreamMode::Null;
  options.output = platform::StreamMode::Null;
  options.error = platform::StreamMode::Null;
  options.new_session = true;  // it outlives the launcher
  // When context.spawn is set, it replaces platform::spawn_process.
  auto started = context.spawn ? context.spawn(options) : platform::spawn_process(options);
  if (!started) return fail(ErrorKind::Io, util::err_auto_install_start(context.shell, started.error()));
  // Not waited for: the script runs on once the launcher has ended.
  cleanup.keep = true;

  // Without an exit handler, the update still returns true and the launcher keeps running.
  if (context.request_exit) context.request_exit(0);
  return true;
}

}  // namespace pellux::updater
