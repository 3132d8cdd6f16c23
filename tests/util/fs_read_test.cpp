// Whole-file reads of regular files only, and reads with a size limit from a folder or a ZIP
// archive (resource pack icons).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "support/files.hpp"
#include "support/temp_data_home.hpp"
#include "support/zip_fixture.hpp"
#include "util/fs/read.hpp"
#include "util/handles.hpp"

namespace fs = std::filesystem;
using namespace pellux::util;

namespace {

using pellux::testing::make_zip;
using pellux::testing::read_file;
using pellux::testing::write_file;

// Rewrites the uncompressed size that the local and central headers announce.
void announce_size(const fs::path& p, std::uint32_t size) {
  // The archive is read whole so that both headers can be patched in one buffer and written back.
  // Only the first match of each signature is changed, which is the single member in the archives
  // built here.
  std::string bytes = read_file(p);
  // A failing ASSERT_NE inside this lambda returns from the lambda alone, so the function still
  // runs the next patch and the write, while the test records the failure.
  auto patch = [&](const char* signature, std::size_t offset) {
    std::size_t at = bytes.find(std::string(signature, 4));
    ASSERT_NE(at, std::string::npos);
    std::memcpy(bytes.data() + at + offset, &size, 4);
  };
  // Offset 22 of a local file header and offset 24 of a central directory entry hold the ZIP
  // uncompressed size. The compressed data is left untouched, so what it really inflates to no
  // longer matches the header.
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  write_file(p, bytes);
}

// dir is initialised from home, which works only because members are initialised in declaration
// order and home comes first.
class BoundedRead : public ::testing::Test {
 protected:
  pellux::testing::TempDataHome home;
  fs::path dir = home.root();
};

// The limit is inclusive: the 10-byte member is read at limit 10 and refused at 9. The name lookup
// is exact and case-sensitive, and only the top-level pack.png matches, even though
// assets/pack.png also exists.
TEST_F(BoundedRead, ZipMemberUpToTheLimit) {
  make_zip(dir / "p.zip", {{"pack.png", "0123456789"}, {"assets/pack.png", "x"}});
  EXPECT_EQ(read_zip_member_limited(dir / "p.zip", "pack.png", 10), "0123456789");
  EXPECT_EQ(read_zip_member_limited(dir / "p.zip", "pack.png", 9), std::nullopt);
  EXPECT_EQ(read_zip_member_limited(dir / "p.zip", "PACK.png", 10), std::nullopt);
}

// Every way of lacking a readable pack.png ends in nullopt: a member only at a nested path, a file
// that starts with a ZIP signature but is no archive, a folder with an archive's name, and a
// missing path.
TEST_F(BoundedRead, ZipWithoutUsableMember) {
  make_zip(dir / "nested.zip", {{"assets/pack.png", "x"}});
  write_file(dir / "broken.zip", "PK\x03\x04 not really");
  fs::create_directory(dir / "folder.zip");
  for (const char* name : {"nested.zip", "broken.zip", "folder.zip", "missing.zip"}) {
    EXPECT_EQ(read_zip_member_limited(dir / name, "pack.png", 100), std::nullopt) << name;
  }
}

TEST_F(BoundedRead, ZipMemberWhoseHeaderUnderstatesItsSize) {
  // A small announced size must not let a large member through or be inflated whole.
  make_zip(dir / "bomb.zip", {{"pack.png", std::string(1 << 20, '\0')}});
  // After the patch the header claims 5 bytes while the data inflates to 1 MiB of zeros. The limit
  // of 10 lies between the two, so accepting the member would mean trusting the header.
  announce_size(dir / "bomb.zip", 5);
  int err = 0;
  zip_t* za = zip_open((dir / "bomb.zip").c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr);
  zip_stat_t st;
  ASSERT_EQ(zip_stat(za, "pack.png", 0, &st), 0);
  EXPECT_EQ(st.size, 5u);  // the archive still opens and believes the header
  zip_discard(za);
  // nullopt here shows the limit is kept against what inflates, not what the header announces.
  EXPECT_EQ(read_zip_member_limited(dir / "bomb.zip", "pack.png", 10), std::nullopt);
}

// A plain file follows the same inclusive limit: 10 bytes are read at limit 10 and refused at 9,
// and a missing file gives nullopt.
TEST_F(BoundedRead, FolderFileUpToTheLimit) {
  write_file(dir / "pack.png", "0123456789");
  EXPECT_EQ(read_file_limited(dir / "pack.png", 10), "0123456789");
  EXPECT_EQ(read_file_limited(dir / "pack.png", 9), std::nullopt);
  EXPECT_EQ(read_file_limited(dir / "absent.png", 10), std::nullopt);
}

// A fifo can block until a writer appears, and /dev/zero never ends. Both are refused behind a
// .png or .zip name, and even through a symlink, so the file type of the target is what counts.
TEST_F(BoundedRead, NonRegularFilesAreNotRead) {
  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  EXPECT_EQ(read_file_limited(dir / "fifo.png", 10), std::nullopt);
  ASSERT_EQ(::mkfifo((dir / "fifo.zip").c_str(), 0600), 0);
  EXPECT_EQ(read_zip_member_limited(dir / "fifo.zip", "pack.png", 10), std::nullopt);
  fs::create_symlink("/dev/zero", dir / "zero.png");
  EXPECT_EQ(read_file_limited(dir / "zero.png", 10), std::nullopt);
}

// read_regular_file fills the caller's stat for the file it read, here 7 bytes for {"a":1}. A
// symlink to a regular file is followed and read.
TEST_F(BoundedRead, WholeFileOfRegularFilesOnly) {
  write_file(dir / "a.json", "{\"a\":1}");
  struct stat info {};
  auto read = read_regular_file(dir / "a.json", kStoreFileCeiling, &info);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "{\"a\":1}");
  EXPECT_EQ(info.st_size, 7);
  fs::create_symlink(dir / "a.json", dir / "link.json");
  EXPECT_EQ(read_regular_file(dir / "link.json", kStoreFileCeiling).value(), "{\"a\":1}");

  // A named pipe nobody writes to would block a plain read forever.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.json");
  const struct {
    fs::path path;
    const char* error;
  } refused[] = {
      {dir / "fifo.json", "Invalid argument (os error 22)"},
      {dir / "zero.json", "Invalid argument (os error 22)"},
      {dir, "Is a directory (os error 21)"},
      {dir / "missing.json", "No such file or directory (os error 2)"},
  };
  // Each refusal has the Io kind and the system text with its errno. The fifo and the character
  // device share the EINVAL text, a directory gives EISDIR and a missing path gives ENOENT.
  for (const auto& c : refused) {
    auto got = read_file_bytes(c.path);
    ASSERT_FALSE(got.ok()) << c.path;
    EXPECT_EQ(got.error(), c.error) << c.path;
    EXPECT_EQ(got.kind(), pellux::ErrorKind::Io) << c.path;
  }
  // read_file_utf8 refuses the fifo with the same text, so it never waits on the pipe.
  auto text = read_file_utf8(dir / "fifo.json");
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "Invalid argument (os error 22)");
}

// A file or member past its ceiling is refused with its name and the ceiling; one at the ceiling
// is read. Sparse and blank-filled files keep the case small on disk.
TEST_F(BoundedRead, WholeReadsStopAtTheirCeiling) {
  // The expected text names the file and writes the ceiling as 1 Mio, so it matches only while
  // kMiB is the ceiling passed below.
  const std::string too_large = "Fichier trop volumineux: options.txt (limite 1 Mio).";
  write_file(dir / "options.txt", "");
  // resize_file grows the empty file to exactly kMiB without writing data, so the read at the
  // ceiling returns kMiB zero bytes.
  fs::resize_file(dir / "options.txt", kMiB);
  EXPECT_EQ(read_file_bytes(dir / "options.txt", kMiB).value(), std::string(kMiB, '\0'));
  // At kMiB + 1 bytes all three whole-file readers refuse with the Invalid kind, unlike the Io
  // kind of a missing or non-regular file.
  fs::resize_file(dir / "options.txt", kMiB + 1);
  for (const auto& got : {read_file_bytes(dir / "options.txt", kMiB), read_file_utf8(dir / "options.txt", kMiB),
                          read_regular_file(dir / "options.txt", kMiB)}) {
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), too_large);
    EXPECT_EQ(got.kind(), pellux::ErrorKind::Invalid);
  }

  // Blank members compress well, so the archive stays small while its members inflate to kMiB and
  // kMiB + 1 bytes.
  make_zip(dir / "pack.mrpack", {{"modrinth.index.json", std::string(kMiB, ' ')}, {"big.json", std::string(kMiB + 1, ' ')}});
  int err = 0;
  pellux::util::UniqueZip za(zip_open((dir / "pack.mrpack").c_str(), ZIP_RDONLY, &err));
  ASSERT_TRUE(za);
  EXPECT_EQ(read_zip_member(za.get(), "modrinth.index.json", kMiB).value(), std::string(kMiB, ' '));
  auto big = read_zip_member(za.get(), "big.json", kMiB);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "Fichier trop volumineux: big.json (limite 1 Mio).");
  // The NotFound kind tells an absent member apart from a too-large one.
  EXPECT_EQ(read_zip_member(za.get(), "absent.json", kMiB).kind(), pellux::ErrorKind::NotFound);
}

// A member whose header understates its size is still cut at the ceiling.
TEST_F(BoundedRead, ZipMemberPastItsAnnouncedSize) {
  // The member is one byte past kMiB but announces 5, so read_zip_member must count the bytes that
  // actually inflate and fail at the ceiling.
  make_zip(dir / "bomb.zip", {{"modrinth.index.json", std::string(kMiB + 1, ' ')}});
  announce_size(dir / "bomb.zip", 5);
  int err = 0;
  pellux::util::UniqueZip za(zip_open((dir / "bomb.zip").c_str(), ZIP_RDONLY, &err));
  ASSERT_TRUE(za);
  EXPECT_FALSE(read_zip_member(za.get(), "modrinth.index.json", kMiB).ok());
}

}  // namespace
