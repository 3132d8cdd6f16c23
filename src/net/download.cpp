/*
 * Streams or buffers an HTTP response under expectations supplied by the caller. TempFile owns a
 * temporary file and remembers its device and inode, so commit and discard touch the name only
 * while it is still that file. Checks enforces the size cap and digests as bytes arrive.
 * FileStream ties both to send_streamed's head and body callbacks and opens the file only once the
 * head is accepted. download_to_file and download_to_memory reword client failures through the
 * caller's hook, except a cancellation.
 */
#include "net/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "net/transfer_temporaries.hpp"
#include "util/fd_io.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::net {

namespace {

// Lengths are compared first; only the expected text is lowered, and only when ignore_case is set.
bool same_hex(std::string_view expected, std::string_view actual, bool ignore_case) {
  return expected.size() == actual.size() && (ignore_case ? util::ascii_lower(expected) : std::string(expected)) == actual;
}

}  // namespace

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), dev_(other.dev_), ino_(other.ino_) {
  // Clearing the source's path leaves it naming nothing, so a later discard on it unlinks nothing.
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file held now is discarded first, so assigning over a live TempFile removes its name.
    discard();
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
    dev_ = other.dev_;
    ino_ = other.ino_;
    other.path_.clear();
  }
  return *this;
}

Result<TempFile> TempFile::create(std::filesystem::path path, mode_t mode) {
  TempFile file;
  // Another download of the same target may make the name again between our unlink and open:
  // whoever opens last owns the name.
  for (int attempt = 0; !file.fd_; ++attempt) {
    // unlink(2) removes a link itself, never what it points at.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return util::io_error(errno);
    file.fd_ = util::open_fd(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // O_EXCL with O_NOFOLLOW refuses any existing entry, a link included. EEXIST means the name
    // was made again after our unlink, so the pair repeats, giving up after attempt 16, that is 17
    // opens.
    if (!file.fd_ && (errno != EEXIST || attempt == 16)) return util::io_error(errno);
  }
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return util::io_error(errno);
  // Device and inode tell this file apart from any later file made under the same name.
  file.dev_ = st.st_dev;
  file.ino_ = st.st_ino;
  file.path_ = std::move(path);
  if (::fchmod(file.fd(), mode) != 0) return util::io_error(errno);  // whatever the umask
  return file;
}

bool TempFile::still_at_path() const {
  if (ino_ == 0) return true;  // a unique name of our own
  struct stat st {};
  // lstat is used, so a symlink now standing at the name has a different inode and counts as gone.
  return ::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

Result<TempFile> TempFile::unique_sibling(const std::filesystem::path& target, mode_t mode) {
  // mkostemp creates with O_CREAT|O_EXCL under a fresh name, so no link can stand there.
  std::string templ = (target.parent_path() / ("." + target.filename().string() + std::string(kTransferTemporaryMark) +
                                                std::string(kTransferTemporaryFill)))
                          .string();
  // mkostemp rewrites templ's buffer in place, so path_ below gets the generated name.
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return util::io_error(errno);
  TempFile file;
  file.fd_ = util::UniqueFd(fd);
  file.path_ = templ;
  if (::fchmod(fd, mode) != 0) return util::io_error(errno);
  return file;
}

Status TempFile::write(std::string_view bytes) {
  if (int err = util::write_all(fd_.get(), bytes); err != 0) return util::io_error(err);
  return {};
}

Status TempFile::close() {
  if (!fd_) return {};
  if (int err = fd_.close(); err != 0) return util::io_error(err);
  return {};
}

Status TempFile::commit(const std::filesystem::path& target) {
  PELLUX_CHECK(close());
  // If another writer now owns the name, renaming would move their file instead of ours, so the
  // name is let go without unlinking and ESTALE is returned.
  if (!still_at_path()) {
    path_.clear();  // the name is another download's now
    return util::io_error(ESTALE);
  }
  // rename(2) replaces an existing target in one step. path_ is cleared only on success, so after
  // a failed rename discard can still remove the temporary.
  if (::rename(path_.c_str(), target.c_str()) != 0) return util::io_error(errno);
  path_.clear();
  return {};
}

void TempFile::discard() {
  fd_.reset();
  // The descriptor is closed before the unlink, and a name taken over by another download is left
  // alone.
  if (!path_.empty() && still_at_path()) ::unlink(path_.c_str());
  path_.clear();
}

Checks::Checks(const Expected& expected) : expected_(expected) {
  // Each expected digest gets its own hasher, so both are checked when both are given.
  if (expected.sha1) sha1_.emplace(util::DigestKind::Sha1);
  if (expected.sha512) sha512_.emplace(util::DigestKind::Sha512);
}

Error Checks::size_error() const { return fail(expected_.kind, expected_.size_text); }

Status Checks::admit(const Response& head) const {
  auto length = head.content_length();
  // An announced length above the cap is refused before any body byte arrives. A smaller or
  // missing length is settled later by feed and finish.
  if (expected_.size && length && *length > *expected_.size) return size_error();
  return {};
}

Status Checks::feed(std::string_view piece) {
  // Compares against the room left instead of adding, so the sum cannot overflow. With a size of
  // 100 and 90 received, a 20-byte piece fails.
  if (expected_.size && piece.size() > *expected_.size - received_) return size_error();
  received_ += piece.size();
  if (sha1_) sha1_->update(piece);
  if (sha512_) sha512_->update(piece);
  // observe sees only pieces that passed the size test.
  if (expected_.observe) expected_.observe(piece);
  return {};
}

Status Checks::finish() {
  // The size must match exactly, and it is checked before the digests: a short body fails here
  // even if its digests would match.
  if (expected_.size && received_ != *expected_.size) return size_error();
  if (sha1_ && !same_hex(*expected_.sha1, sha1_->hex_final(), expected_.ignore_case)) return fail(expected_.kind, expected_.sha1_text);
  if (sha512_ && !same_hex(*expected_.sha512, sha512_->hex_final(), expected_.ignore_case)) {
    return fail(expected_.kind, expected_.sha512_text);
  }
  return {};
}

bool FileStream::stop(Error error) {
  // The file, if one was opened, is discarded at once. error_ is what finish and download_to_file
  // then report.
  error_ = std::move(error);
  file_.discard();
  return false;
}

bool FileStream::head(const Response& head) {
  if (hooks_.accept) {
    if (Status accepted = hooks_.accept(head); !accepted) return stop(std::move(accepted).take_error());
  }
  if (Status admitted = checks_.admit(head); !admitted) return stop(std::move(admitted).take_error());
  // The file is opened only after accept and admit pass, so a refused response creates nothing on
  // disk.
  auto file = hooks_.open();
  if (!file) return stop(std::move(file).take_error());
  file_ = std::move(*file);
  answered_ = true;
  // A missing Content-Length reaches progress as a total of 0.
  announced_ = head.content_length().value_or(0);
  if (hooks_.progress) hooks_.progress(0, announced_);
  return true;
}

bool FileStream::body(std::string_view piece) {
  if (Status fed = checks_.feed(piece); !fed) return stop(std::move(fed).take_error());
  if (Status wrote = file_.write(piece); !wrote) {
    return stop(fail(ErrorKind::Io, hooks_.write_failure_prefix + wrote.error()));
  }
  if (hooks_.progress) hooks_.progress(checks_.received(), announced_);
  return true;
}

Result<TempFile> FileStream::finish() {
  // A stop has already discarded the file.
  if (error_) return *error_;
  if (Status checked = checks_.finish(); !checked) {
    // stop gets a copy, so the file is removed while the original error is still returned.
    stop(checked.error_value());
    return std::move(checked).take_error();
  }
  return std::move(file_);
}

Result<TempFile> download_to_file(const FileDownload& download) {
  FileStream stream(download.expected, download.hooks);
  StreamSink sink;
  sink.on_head = [&](const Response& head) { return stream.head(head); };
  sink.on_body = [&](std::string_view piece) { return stream.body(piece); };
  auto response = send_streamed(download.request, sink);
  // The stream's own error is checked before the client's result, so a refused head or a failed
  // check keeps its own text.
  if (stream.error()) return *stream.error();
  if (!response) {
    stream.discard();
    Error client = std::move(response).take_error();
    // A stop reads the same for every caller.
    if (client.kind == ErrorKind::Cancelled || !download.word_failure) return client;
    // word_failure learns whether a head was accepted, so it can word a failure before any answer
    // differently from one in mid-body.
    return download.word_failure(std::move(client), stream.answered());
  }
  // Only a transfer the client finished reaches the size and digest checks.
  return stream.finish();
}

Result<Response> download_to_memory(const MemoryDownload& download) {
  Request request = download.request;
  // The ceiling bounds the held body, and the over_limit flag is read below.
  request.body_limit = download.ceiling;
  // A hop refused by the caller's rule ends with the caller's own text, not worded again.
  std::optional<Error> refused_hop;
  auto allow_hop = [&](const std::string& next) -> Status {
    Status allowed = download.allow_hop(next);
    if (!allowed) refused_hop = allowed.error_value();
    return allowed;
  };
  // The hop rule is wrapped only to remember a refusal; its Status still goes on to
  // send_checked_redirects.
  auto response = download.allow_hop ? send_checked_redirects(std::move(request), allow_hop) : send(request);
  if (refused_hop) return *refused_hop;
  if (!response) {
    Error client = std::move(response).take_error();
    if (client.kind == ErrorKind::Cancelled || !download.word_failure) return client;
    return download.word_failure(std::move(client));
  }
  // Too large counts only on a success status; an oversized error reply is returned as the
  // response.
  if (response->over_limit && response->success()) {
    return download.too_large ? *download.too_large : too_large_error(download.ceiling, download.request.url);
  }
  return response;
}

Result<Response> send_bounded(const Request& request, std::uint64_t ceiling) {
  // Only the request and ceiling are set, so redirects, failure wording and the too-large text all
  // take the defaults above.
  return download_to_memory({request, ceiling, std::nullopt, nullptr, nullptr});
}

}  // namespace pellux::net
