#pragma once
// Folder listings shared by the content commands: entry kinds judged from the listing itself
// (links are not followed), names converted to text.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace pellux::instance_content {

enum class EntryKind { File, Folder, Link, Other };

struct ListedEntry {
  std::filesystem::path path;
  std::string name;  // invalid UTF-8 replaced by U+FFFD
  EntryKind kind = EntryKind::Other;
};

// Every entry of `folder` in the order the system gives; a failure while opening or reading the
// listing gives the input/output error's text.
Result<std::vector<ListedEntry>> list_folder(const std::filesystem::path& folder);

// The extension of a file name ("png" for "a.PNG" keeps its case), nothing for a name without
// one (".png" has none) or with one that is not valid text.
std::optional<std::string> name_extension(const std::filesystem::path& name);

}  // namespace pellux::instance_content
