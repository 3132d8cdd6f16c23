#pragma once
// Shared pieces of the fuzz targets: a failed property stops the run like a crash, so libFuzzer
// keeps the input that broke it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "util/unicode.hpp"

namespace pellux::fuzz {

inline void require(bool condition, const char* property) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\n", property);
  std::abort();
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits the input at its first NUL: two documents from one input.
inline std::pair<std::string_view, std::string_view> split_two(std::string_view text) {
  std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

// `path` names something strictly below `root` once "." and ".." are resolved as written.
inline bool strictly_inside(const std::filesystem::path& root, const std::filesystem::path& path) {
  const std::filesystem::path base = root.lexically_normal();
  const std::filesystem::path normal = path.lexically_normal();
  auto rel = normal.lexically_relative(base);
  if (rel.empty() || rel == ".") return false;
  for (const auto& part : rel) {
    if (part == "..") return false;
  }
  return true;
}

// A folder of this process under the temporary folder, made on first use and removed at exit
// (never destroyed itself: the clean-up at exit still reads it).
inline const std::filesystem::path& scratch_folder(const char* name) {
  static const std::filesystem::path* const base = [name] {
    auto* dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                          (std::string("pellux-") + name + "-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*base, ec);
    });
    return dir;
  }();
  return *base;
}

inline void require_utf8(std::string_view text, const char* property) { require(util::is_valid_utf8(text), property); }

}  // namespace pellux::fuzz
