/*
 * Decodes a skin picture given as Base64, or as a data URL carrying Base64, and writes the decoded
 * bytes to a chosen path, replacing whatever file is there. Decoding comes first, so bad input
 * fails as Invalid before the target is opened. A failed open, write or close fails as Io,
 * prefixed with its own text.
 */
#include "storage/png_export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "storage/content_listing.hpp"
#include "util/fd_io.hpp"
#include "util/base64.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"

namespace pellux::storage {
namespace {

// Creates or truncates the file with mode 0644 (before the umask). The result of close is checked
// as well, so an error that only shows up when the file is closed is still reported.
Status write_whole(const std::filesystem::path& path, std::string_view bytes) {
  util::UniqueFd fd = util::open_fd(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (!fd) return util::io_error(errno);
  if (int err = util::write_all(fd.get(), bytes); err != 0) return util::io_error(err);
  if (int err = fd.close()) return util::io_error(err);
  return {};
}

}  // namespace

Status export_skin_png(const std::filesystem::path& target, std::string_view data_base64) {
  // A whole data URL is accepted: the Base64 stands after its first comma.
  std::string_view payload = data_base64;
  // Only the text after the first comma is decoded: "data:image/png;base64,AAAA" gives "AAAA".
  // Bare Base64 has no comma and passes through unchanged.
  if (auto comma = payload.find(','); comma != std::string_view::npos) payload.remove_prefix(comma + 1);
  auto bytes = util::base64_decode(payload);
  if (!bytes) return fail(ErrorKind::Invalid, "PNG invalide : " + bytes.error());
  if (auto written = write_whole(target, *bytes); !written) {
    return fail(ErrorKind::Io, "Impossible d'enregistrer le PNG : " + written.error());
  }
  return {};
}

}  // namespace pellux::storage
