#pragma once
// Message digests over OpenSSL's EVP interface, written as lower-case hexadecimal text.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::util {

// Md5 only names identities (the offline player's UUID), never checks content.
enum class DigestKind { Sha1, Sha256, Sha512, Md5 };

// An incremental digest (for bodies hashed while they stream).
class Hasher {
 public:
  explicit Hasher(DigestKind kind);
  ~Hasher();
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;

  void update(std::string_view bytes);
  // Ends the digest: 2 lower-case hex digits per byte, high nibble first.
  std::string hex_final();
  // Ends the digest: its raw bytes.
  std::string final_bytes();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string digest_hex(DigestKind kind, std::string_view bytes);
std::string digest_bytes(DigestKind kind, std::string_view bytes);

// Reads the regular file (links followed) in 128 KiB pieces, never waiting on a pipe; a failure
// gives the system's text (kind Io): "Invalid argument (os error 22)" for a pipe or a device.
Result<std::string> file_digest_hex(DigestKind kind, const std::filesystem::path& path);
// The same over an open file, read from where it stands to its end.
Result<std::string> fd_digest_hex(DigestKind kind, int fd);
inline Result<std::string> file_sha1_hex(const std::filesystem::path& path) {
  return file_digest_hex(DigestKind::Sha1, path);
}

}  // namespace pellux::util
