#include "util/hash.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <openssl/evp.h>

#include "util/fd_io.hpp"
#include "util/fs/read.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"

namespace pellux::util {

namespace {

// Fetched once: EVP_sha1() and its kin make every init look the digest up again under a lock
// that the threads hashing files in place would share.
const EVP_MD* fetched(const char* name) {
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) std::abort();  // the built-in digests are gone: nothing sensible goes on
  return md;
}

const EVP_MD* md_of(DigestKind kind) {
  // In DigestKind's order.
  static const std::array<const EVP_MD*, 4> mds = {fetched("SHA1"), fetched("SHA256"), fetched("SHA512"),
                                                   fetched("MD5")};
  return mds.at(static_cast<std::size_t>(kind));
}

}  // namespace

struct Hasher::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Hasher::Hasher(DigestKind kind) : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  // Failures here mean the allocator or the built-in digests are gone: nothing sensible goes on.
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, md_of(kind), nullptr) != 1) std::abort();
}

Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::string_view bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::string Hasher::final_bytes() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Hasher::hex_final() {
  std::string digest = final_bytes();
  std::string out(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
  out.pop_back();
  return out;
}

std::string digest_hex(DigestKind kind, std::string_view bytes) {
  Hasher hasher(kind);
  hasher.update(bytes);
  return hasher.hex_final();
}

std::string digest_bytes(DigestKind kind, std::string_view bytes) {
  Hasher hasher(kind);
  hasher.update(bytes);
  return hasher.final_bytes();
}

Result<std::string> file_digest_hex(DigestKind kind, const std::filesystem::path& path) {
  struct stat st {};
  int err = 0;
  UniqueFd fd = open_regular_file(path, &st, &err);
  if (!fd) return fail(ErrorKind::Io, io_error_text(err));
  return fd_digest_hex(kind, fd.get());
}

Result<std::string> fd_digest_hex(DigestKind kind, int fd) {
  Hasher hasher(kind);
  // One buffer per thread: thousands of files are hashed in a row when an install checks its own.
  constexpr std::size_t kBuffer = 128 * 1024;
  thread_local const std::unique_ptr<char[]> buffer(new char[kBuffer]);
  for (;;) {
    std::int64_t n = read_some(fd, buffer.get(), kBuffer);
    if (n < 0) return fail(ErrorKind::Io, io_error_text(errno));
    if (n == 0) break;
    hasher.update(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
  }
  return hasher.hex_final();
}

}  // namespace pellux::util
