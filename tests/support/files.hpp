#pragma once
// Whole-file reads and writes for tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace pellux::testing {

// The file's bytes; a file that cannot be opened fails the test and reads as "".
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file with `bytes`, creating its folders first.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

// Replaces the file by renaming a new one over it, as every writer of a game folder does: a name
// linked to the old file keeps the old bytes.
inline void replace_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp = path;
  temp += ".replacing";
  write_file(temp, bytes);
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  EXPECT_FALSE(ec) << "cannot replace " << path << ": " << ec.message();
}

// Sets the modification time of `path` (a link itself, not what it names) to `ago` before now.
inline void age_file(const std::filesystem::path& path, std::chrono::seconds ago) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= ago.count();
  times[1] = times[0];
  EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << "cannot age " << path;
}

}  // namespace pellux::testing
