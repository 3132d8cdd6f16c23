#pragma once
// One download pipeline for every body: a request, then a sink. The file sink writes a temporary
// file created new, with checks fed the same bytes as they arrive, then a commit (rename into
// place) or a discard (the temporary file removed) on every path; the transfer engine drives many
// of these at once through the same FileStream, the other callers one each through
// download_to_file. The memory sink holds a reply whole under a ceiling of its kind.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http.hpp"
#include "util/handles.hpp"
#include "util/hash.hpp"
#include "util/result.hpp"

namespace pellux::net {

// A file made for one body. Whatever is at its name is removed first without following it (a
// planted link goes, its target is untouched), then the file is created with
// O_CREAT|O_EXCL|O_NOFOLLOW. It is removed when the handle goes, unless committed or kept.
class TempFile {
 public:
  TempFile() = default;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { discard(); }

  // Exactly at `path` ("{name}.pellux-download", a file in a private folder...).
  static Result<TempFile> create(std::filesystem::path path, mode_t mode = 0644);
  // A hidden unique sibling of `target`: ".{name}.pellux-XXXXXX".
  static Result<TempFile> unique_sibling(const std::filesystem::path& target, mode_t mode = 0644);

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }
  explicit operator bool() const { return !path_.empty(); }

  Status write(std::string_view bytes);
  // Closes the descriptor now (a late write failure shows here).
  Status close();
  // Closes and renames over `target` in one step (a link there is replaced, not followed); when
  // the rename fails the file is still this handle's.
  Status commit(const std::filesystem::path& target);
  // Leaves the file in place for its caller, who now owns it (the descriptor stays open).
  void keep() { path_.clear(); }
  // Closes and removes the file; nothing to do once committed or kept.
  void discard();

 private:
  // Whether `path_` still names the file this object made: two downloads of one target share its
  // temporary name, and neither may rename or remove the other's file.
  bool still_at_path() const;

  util::UniqueFd fd_;
  std::filesystem::path path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// What a body must be, and the caller's texts when it is not. A known size stops the download as
// soon as the announced length or the bytes pass it.
struct Expected {
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha1;    // hex digits
  std::optional<std::string> sha512;  // hex digits
  bool ignore_case = true;            // false: only lower-case digits match
  std::string size_text;
  std::string sha1_text;
  std::string sha512_text;
  ErrorKind kind = ErrorKind::Invalid;
  // Also fed every byte, in order (a signature's prehash).
  std::function<void(std::string_view)> observe;
};

// The checks of one body, fed as it arrives.
class Checks {
 public:
  explicit Checks(const Expected& expected);
  // A Content-Length above the expected size fails at once.
  Status admit(const Response& head) const;
  // Fails (piece not taken) once the bytes pass the expected size.
  Status feed(std::string_view piece);
  // Size first, then SHA-1, then SHA-512.
  Status finish();
  std::uint64_t received() const { return received_; }

 private:
  Error size_error() const;
  const Expected& expected_;
  std::optional<util::Hasher> sha1_;
  std::optional<util::Hasher> sha512_;
  std::uint64_t received_ = 0;
};

// How a streamed body reaches its file: the caller's rule on the final response (its status
// texts; an error stops before a byte is written), then the file made, then every piece checked
// and written.
struct FileStreamHooks {
  std::function<Status(const Response& head)> accept;
  std::function<Result<TempFile>()> open;
  // After each piece written: bytes so far and the announced length (0 when none).
  std::function<void(std::uint64_t written, std::uint64_t announced)> progress;
  // Put before the system's text of a failed write.
  std::string write_failure_prefix;
};

class FileStream {
 public:
  FileStream(const Expected& expected, const FileStreamHooks& hooks) : checks_(expected), hooks_(hooks) {}
  // False stops the transfer; error() then says why.
  bool head(const Response& head);
  bool body(std::string_view piece);
  // After a complete transfer: the file checked (still open), or the error (the file removed).
  Result<TempFile> finish();

  bool answered() const { return answered_; }
  bool opened() const { return static_cast<bool>(file_); }
  const std::optional<Error>& error() const { return error_; }
  // Drops the file (a failed transfer).
  void discard() { file_.discard(); }

 private:
  bool stop(Error error);
  Checks checks_;
  const FileStreamHooks& hooks_;
  TempFile file_;
  std::uint64_t announced_ = 0;
  bool answered_ = false;
  std::optional<Error> error_;
};

struct FileDownload {
  Request request;
  Expected expected;
  FileStreamHooks hooks;
  // Words a transfer that failed with the client's text; `answered` is true once the final
  // response was accepted. Unset, or for a stop: the client's text as it is.
  std::function<Error(Error client, bool answered)> word_failure;
};

// Runs one download. On success the file holds exactly the checked body, still open, for the caller
// to commit or keep; on every failure the temporary file is already gone.
Result<TempFile> download_to_file(const FileDownload& download);

// A reply held in memory: the final response whatever its status, its body never past `ceiling`
// bytes (a larger announced length stops before the body). A failed status's body is only read
// for its text (kErrorBodyLimit at most, see send()), so its status is worded before any size.
struct MemoryDownload {
  Request request;
  std::uint64_t ceiling = kServiceReplyCeiling;
  // A successful body past the ceiling; unset: "Réponse trop volumineuse (plus de {ceiling}
  // octets) — {url}" (kind Network).
  std::optional<Error> too_large;
  // Sees each redirect's address before its host is reached, as send_checked_redirects does (its
  // error ends the download as it stands); unset: send()'s own following.
  std::function<Status(const std::string& next_url)> allow_hop;
  // Words a failure of the client (no complete response); unset, or for a stop: the client's
  // text as it is.
  std::function<Error(Error client)> word_failure;
};

Result<Response> download_to_memory(const MemoryDownload& download);

// The memory sink with its default text.
Result<Response> send_bounded(const Request& request, std::uint64_t ceiling);

}  // namespace pellux::net
