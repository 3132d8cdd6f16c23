#include "instance_content/screenshots.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>

#include "instance_content/content_listing.hpp"
#include "storage/instance_store.hpp"
#include "records/json_text.hpp"
#include "util/base64.hpp"
#include "util/fd_io.hpp"
#include "util/handles.hpp"
#include "util/fs/paths.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"
#include "util/io_error.hpp"
#include "util/time_text.hpp"
#include "util/unicode.hpp"

namespace pellux::instance_content {

using storage::instance_game_dir;
namespace {

std::optional<std::string_view> screenshot_mime(const std::filesystem::path& name) {
  auto ext = name_extension(name);
  if (!ext) return std::nullopt;
  std::string lower = util::ascii_lower(*ext);
  if (lower == "png") return "image/png";
  if (lower == "jpg" || lower == "jpeg") return "image/jpeg";
  if (lower == "webp") return "image/webp";
  return std::nullopt;
}

std::atomic<std::uint64_t> list_budget{kScreenshotListBudget};

// A file of the folder that may be listed, as the listing showed it.
struct Candidate {
  std::filesystem::path path;
  std::string name;
  std::string_view mime;
  std::uint64_t size;
  std::optional<std::string> modified;
};

bool newer(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return a.has_value() && !b.has_value();
  return *a > *b;
}

// An entry the list shows: a regular file with an image's extension, within the ceiling. The
// listing and the way back from a shown name judge by it alike.
Result<std::optional<Candidate>> shown_screenshot(const ListedEntry& entry) {
  if (entry.kind != EntryKind::File) return std::optional<Candidate>{};
  auto mime = screenshot_mime(entry.path.filename());
  if (!mime) return std::optional<Candidate>{};
  PELLUX_TRY(auto status, still_regular_file(entry));
  if (!status) return std::optional<Candidate>{};
  const struct stat& info = *status;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > util::kScreenshotCeiling) return std::optional<Candidate>{};  // left out, never hiding the others
  return std::optional<Candidate>{Candidate{
      entry.path, entry.name, *mime, size,
      util::rfc3339_utc(info.st_mtim.tv_sec, static_cast<std::uint32_t>(info.st_mtim.tv_nsec))}};
}

Result<bool> screenshot_shown(const ListedEntry& entry) {
  PELLUX_TRY(auto candidate, shown_screenshot(entry));
  return candidate.has_value();
}

// The images of the folder, newest first. Sizes and times come first, so the newest are read
// while the budget lasts and an oversized file is never read.
Result<std::vector<Candidate>> list_candidates(const std::filesystem::path& folder) {
  PELLUX_TRY(auto listed, list_folder(folder));
  std::vector<Candidate> candidates;
  for (const ListedEntry& entry : listed) {
    PELLUX_TRY(auto candidate, shown_screenshot(entry));
    if (candidate) candidates.push_back(std::move(*candidate));
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return newer(a.modified, b.modified); });
  return candidates;
}

// Appends "data:{mime};base64,{file}" to `out`, encoding as it reads: the file's bytes are never
// held whole. False when the file passed the ceiling while read (it grew meanwhile); `out` then
// holds a partial URL for the caller to cut.
Result<bool> append_file_data_url(std::string& out, std::string_view mime, int fd) {
  out.append("data:").append(mime).append(";base64,");
  constexpr std::size_t kPiece = 3 * 64 * 1024;  // a multiple of 3: the pieces' Base64 joins up
  std::string piece(kPiece, '\0');
  std::size_t held = 0;
  std::uint64_t total = 0;
  for (;;) {
    const std::int64_t n = util::read_some(fd, piece.data() + held, kPiece - held);
    if (n < 0) return util::io_error(errno);
    held += static_cast<std::size_t>(n);
    total += static_cast<std::uint64_t>(n);
    if (total > util::kScreenshotCeiling) return false;
    if (n == 0 || held == kPiece) {
      util::append_base64(out, std::string_view(piece.data(), held));
      held = 0;
    }
    if (n == 0) return true;
  }
}

// Where the listing goes: the page's answer, written in place, or the records.
class JsonOut {
 public:
  explicit JsonOut(std::uint64_t reserve) {
    text_.reserve(static_cast<std::size_t>(reserve));
    text_.push_back('[');
  }
  std::string& open(const Candidate& c) {
    mark_ = text_.size();
    if (text_.size() > 1) text_.push_back(',');
    text_.append("{\"name\":");
    records::detail::append_json_string(text_, c.name);
    text_.append(",\"dataUrl\":\"");
    return text_;
  }
  void keep(const Candidate& c) {
    text_.append("\",\"modifiedAt\":");
    if (c.modified) {
      records::detail::append_json_string(text_, *c.modified);
    } else {
      text_.append("null");
    }
    text_.push_back('}');
  }
  void drop() { text_.resize(mark_); }
  std::string take() {
    text_.push_back(']');
    return std::move(text_);
  }

 private:
  std::string text_;
  std::size_t mark_ = 0;
};

class RecordsOut {
 public:
  std::string& open(const Candidate& c) {
    shots_.push_back({c.name, {}, c.modified});
    shots_.back().dataUrl.reserve(util::data_url_size(c.mime, c.size));
    return shots_.back().dataUrl;
  }
  void keep(const Candidate&) {}
  void drop() { shots_.pop_back(); }
  std::vector<records::ScreenshotEntry> take() { return std::move(shots_); }

 private:
  std::vector<records::ScreenshotEntry> shots_;
};

// The length the answer's entry for `c` takes, but for its data URL.
std::uint64_t entry_frame_size(const Candidate& c) {
  return records::json_string(c.name).size() + (c.modified ? c.modified->size() + 2 : 4) +
         std::string_view(R"(,{"name":,"dataUrl":"","modifiedAt":})").size();
}

// Reads the candidates, newest first, while the budget lasts; a file gone or no longer a plain
// file since the listing is left out.
template <class Out>
Status read_candidates(const std::vector<Candidate>& candidates, std::uint64_t budget, Out& out) {
  std::uint64_t used = 0;
  for (const Candidate& candidate : candidates) {
    if (used + util::data_url_size(candidate.mime, candidate.size) > budget) continue;
    struct stat info {};
    int err = 0;
    util::UniqueFd fd = util::open_regular_file(candidate.path, &info, &err, /*follow_links=*/false);
    if (!fd) {
      if (util::no_regular_file(err) || err == EISDIR) continue;
      return util::io_error(err);
    }
    if (static_cast<std::uint64_t>(info.st_size) > util::kScreenshotCeiling) continue;  // grew meanwhile
    std::string& url = out.open(candidate);
    const std::size_t start = url.size();
    auto whole = append_file_data_url(url, candidate.mime, fd.get());
    if (!whole) {
      out.drop();
      return std::move(whole).take_error();
    }
    const std::uint64_t size = url.size() - start;
    if (!*whole || used + size > budget) {  // grew meanwhile
      out.drop();
      continue;
    }
    used += size;
    out.keep(candidate);
  }
  return {};
}

Result<std::vector<Candidate>> screenshot_candidates(std::string_view id) {
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  const std::filesystem::path folder = *game / "screenshots";
  PELLUX_CHECK(util::create_folders(folder, util::kGameFolderMode));
  return list_candidates(folder);
}

}  // namespace

namespace testing {
void set_screenshot_list_budget(std::uint64_t bytes) { list_budget.store(bytes); }
void reset_screenshot_list_budget() { list_budget.store(kScreenshotListBudget); }
}  // namespace testing

Result<std::vector<records::ScreenshotEntry>> list_instance_screenshots(std::string_view id) {
  PELLUX_TRY(auto candidates, screenshot_candidates(id));
  RecordsOut out;
  PELLUX_CHECK(read_candidates(candidates, list_budget.load(), out));
  return out.take();
}

Result<records::Written<std::vector<records::ScreenshotEntry>>> write_instance_screenshots(std::string_view id) {
  PELLUX_TRY(auto candidates, screenshot_candidates(id));
  const std::uint64_t budget = list_budget.load();
  // Room for the whole answer at once, as the listed sizes tell it, and for the channel's
  // envelope: it then grows by no copy of itself.
  std::uint64_t reserve = 2 + kAnswerEnvelopeRoom, used = 0;
  for (const Candidate& c : candidates) {
    const std::uint64_t url = util::data_url_size(c.mime, c.size);
    if (used + url > budget) continue;
    used += url;
    reserve += url + entry_frame_size(c);
  }
  JsonOut out(reserve);
  PELLUX_CHECK(read_candidates(candidates, budget, out));
  return records::Written<std::vector<records::ScreenshotEntry>>{out.take()};
}

Result<bool> delete_instance_screenshot(std::string_view id, std::string_view name) {
  auto relative = util::safe_relative_path(name);
  if (!relative) return std::move(relative).take_error();
  if (std::distance(relative->begin(), relative->end()) != 1) {
    return fail(ErrorKind::Invalid, std::string(kInvalidScreenshotNameText));
  }
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  // The file the list showed under this name, whatever bytes its name holds.
  PELLUX_TRY(auto file, entry_shown_as(*game / "screenshots", *relative, screenshot_shown));
  if (::unlink(file.c_str()) != 0) return util::io_error(errno);
  return true;
}

}  // namespace pellux::instance_content
