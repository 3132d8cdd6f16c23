#pragma once
// Folder listings shared by the content commands: entry kinds judged from the listing itself
// (links are not followed), names converted to text.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
// listing gives the input/output error's text. An entry gone meanwhile is left out.
Result<std::vector<ListedEntry>> list_folder(const std::filesystem::path& folder);

// The status of a listed file that is still a regular file; nothing when it was deleted or replaced
// by a link or a folder since the listing, so a file renewed meanwhile never fails a whole list.
Result<std::optional<struct stat>> still_regular_file(const ListedEntry& entry);

// The extension of a file name ("png" for "a.PNG" keeps its case), nothing for a name without
// one (".png" has none) or with one that is not valid text.
std::optional<std::string> name_extension(const std::filesystem::path& name);

inline constexpr std::string_view kAmbiguousNameText = "Plusieurs fichiers s'affichent sous le nom ";

// Whether a listing shows an entry of its folder: each listing's own judgement, the one its list
// is made with, so that a name leads back only to entries that list could have shown.
using ShownByListing = std::function<Result<bool>(const ListedEntry&)>;

// The entries of `folder` its listing shows, judged by `shown`.
Result<std::vector<ListedEntry>> shown_entries(const std::filesystem::path& folder, const ShownByListing& shown);

// The entries of `shown` (see shown_entries) a listing shows as `name` (one plain name, as the
// page sends it back), whatever its bytes: a name that is not valid UTF-8 is shown with
// replacement characters, so one name shown may lead back to several entries. An entry the list
// leaves out is reached by no name.
std::vector<std::filesystem::path> entries_shown_as(const std::vector<ListedEntry>& shown,
                                                    const std::filesystem::path& name);
// The one entry of `folder` shown as `name`; several are refused with kAmbiguousNameText, the name
// and a full stop, since acting on one the player did not pick could lose a file. None is refused
// as a missing file, like any name the list never showed.
Result<std::filesystem::path> entry_shown_as(const std::filesystem::path& folder, const std::filesystem::path& name,
                                             const ShownByListing& shown);

}  // namespace pellux::instance_content
