#pragma once
// A fresh folder under the system's temporary folder for one test, removed with all it holds.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace pellux::testing {

class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix = "pellux-test") {
    std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    root_ = ::mkdtemp(templ.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    // A test may have taken the owner's rights away; removal needs them back.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path operator/(std::string_view name) const { return root_ / name; }

 private:
  std::filesystem::path root_;
};

}  // namespace pellux::testing
