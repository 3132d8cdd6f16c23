#include "net/transfer.hpp"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <thread>

#include "net/curl_client.hpp"
#include "net/download.hpp"
#include "net/http.hpp"
#include "util/hash.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::net {

namespace {

enum class State { Unchecked, Needed, Done, Failed };

struct Slot {
  State state = State::Unchecked;
  Error error;
};

// The check of a file already in place: Done (no request needed), Needed, or Failed (unreadable).
Slot check_in_place(const Download& d) {
  std::error_code ec;
  if (!std::filesystem::exists(d.destination, ec)) return {State::Needed, {}};
  if (!d.sha1) return {State::Done, {}};
  if (d.size) {
    auto size = std::filesystem::file_size(d.destination, ec);
    if (!ec && size != *d.size) return {State::Needed, {}};
  }
  auto digest = util::file_sha1_hex(d.destination);
  if (!digest) return {State::Failed, std::move(digest).take_error()};
  return {*digest == *d.sha1 ? State::Done : State::Needed, {}};
}

// Checks every entry, spread over the machine's cores.
void check_all(const std::vector<Download>& list, std::vector<Slot>& slots) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < list.size(); i = next++) slots[i] = check_in_place(list[i]);
  };
  std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), list.size());
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

std::string display(const std::filesystem::path& p) { return p.string(); }

bool is_followed_redirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// One transfer in flight: the body goes through the shared file stream to a hidden sibling.
struct Transfer {
  explicit Transfer(const Download& d) : download(&d), expected(expected_of(d)), stream(expected, hooks) {
    hooks.accept = [this](const Response& head) -> Status {
      if (head.success()) return {};
      return fail(ErrorKind::Network, "Téléchargement HTTP " + status_text(head.status) + " — " + download->url);
    };
    hooks.open = [this]() -> Result<TempFile> {
      std::error_code ec;
      std::filesystem::path dir = download->destination.parent_path();
      if (!dir.empty()) std::filesystem::create_directories(dir, ec);
      if (ec) return fail(ErrorKind::Io, util::io_error_text(ec));
      return TempFile::unique_sibling(download->destination);
    };
  }

  // Game files have no size text of their own: a body of the wrong size is a wrong digest.
  static Expected expected_of(const Download& d) {
    Expected e;
    e.kind = ErrorKind::Network;
    e.sha1 = d.sha1;
    e.ignore_case = false;
    if (d.sha1) e.size = d.size;
    e.sha1_text = e.size_text = "SHA1 invalide: " + display(d.destination);
    return e;
  }

  std::size_t index = 0;
  const Download* download = nullptr;
  Expected expected;
  FileStreamHooks hooks;
  FileStream stream;
  char error_buffer[CURL_ERROR_SIZE];
  detail::EasyHandle easy;
  Response head;  // the header block being read

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
      std::size_t space = line.find(' ');
      t.head = Response{};
      t.head.status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    } else if (line == "\r\n" || line == "\n") {
      // Interim blocks and redirects that libcurl follows are not the answer.
      bool followed = is_followed_redirect(t.head.status) && t.head.header("location").has_value();
      if (t.head.status >= 200 && !followed && !t.stream.head(t.head)) return 0;
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
      t.head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return n;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    std::size_t n = size * count;
    return t.stream.body(std::string_view(data, n)) ? n : 0;
  }
};

curl_slist* no_default_headers() {
  // libcurl's own Accept goes: downloads send no header of their own.
  static curl_slist* list = curl_slist_append(nullptr, "Accept:");
  return list;
}

// The outcome of a finished transfer: the file in place, or the entry's error.
Status finish(Transfer& t, CURLcode rc) {
  const Download& d = *t.download;
  if (t.stream.error()) return *t.stream.error();
  if (rc != CURLE_OK) {
    t.stream.discard();
    std::string text = detail::client_error_text(rc, t.error_buffer, d.url);
    if (!t.stream.answered()) return fail(ErrorKind::Network, "Téléchargement impossible: " + text);
    return fail(ErrorKind::Network, std::move(text));
  }
  PELLUX_TRY(TempFile file, t.stream.finish());
  return file.commit(d.destination);
}

// "scheme://host:port" of a URL, near enough to tell origins apart.
std::string origin_key(const std::string& url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  return url.substr(0, url.find('/', scheme + 3));
}

struct MultiFree {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

class Engine {
 public:
  Engine(const std::vector<Download>& list, const TransferOptions& options)
      : list_(list), options_(options), slots_(list.size()), first_failed_(list.size()) {}

  Status run() {
    check_all(list_, slots_);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].state == State::Failed) {
        first_failed_ = i;
        break;
      }
    }
    report_prefix();
    multi_.reset(curl_multi_init());
    if (!multi_) std::abort();
    curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    for (;;) {
      start_more();
      if (flying_.empty()) break;
      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      // A freed slot is refilled at once, not on the next wake-up.
      if (collect()) continue;
      if (!flying_.empty()) curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
    report_prefix();
    if (first_failed_ < list_.size()) return slots_[first_failed_].error;
    return {};
  }

 private:
  bool destination_busy(std::size_t i) const { return busy_.count(list_[i].destination.string()) > 0; }

  void fail_entry(std::size_t i, Error error) {
    slots_[i] = {State::Failed, std::move(error)};
    if (i < first_failed_) {
      first_failed_ = i;
      abandon_after(i);
    }
  }

  // Transfers further down the list than a failure are of no use any more.
  void abandon_after(std::size_t failed) {
    for (auto it = flying_.begin(); it != flying_.end();) {
      if (it->second->index > failed) {
        curl_multi_remove_handle(multi_.get(), it->first);
        busy_.erase(list_[it->second->index].destination.string());
        it = flying_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void start(std::size_t i) {
    auto t = std::make_unique<Transfer>(list_[i]);
    t->index = i;
    t->easy = detail::new_easy(t->error_buffer);
    CURL* e = t->easy.get();
    curl_easy_setopt(e, CURLOPT_URL, list_[i].url.c_str());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, no_default_headers());
    // Waiting for a multiplexed stream is of no use on an origin that answers HTTP/1.
    if (http1_origins_.count(origin_key(list_[i].url)) == 0) curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    busy_.insert(list_[i].destination.string());
    curl_multi_add_handle(multi_.get(), e);
    flying_.emplace(e, std::move(t));
  }

  // Starts entries in list order, up to the limit; an entry whose destination is being written
  // waits and is checked again once that transfer ends.
  void start_more() {
    std::size_t limit = std::max<std::size_t>(1, options_.max_in_flight);
    for (auto it = waiting_.begin(); it != waiting_.end() && flying_.size() < limit;) {
      std::size_t i = *it;
      if (i >= first_failed_) {
        it = waiting_.erase(it);
      } else if (destination_busy(i)) {
        ++it;
      } else {
        it = waiting_.erase(it);
        slots_[i] = check_in_place(list_[i]);
        if (slots_[i].state == State::Failed) fail_entry(i, slots_[i].error);
        else if (slots_[i].state == State::Needed) start(i);
      }
    }
    while (cursor_ < first_failed_ && flying_.size() < limit) {
      std::size_t i = cursor_++;
      if (slots_[i].state != State::Needed) continue;
      if (destination_busy(i)) waiting_.push_back(i);
      else start(i);
    }
    report_prefix();
  }

  // Whether any transfer ended.
  bool collect() {
    bool ended = false;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = flying_.find(msg->easy_handle);
      if (it == flying_.end()) continue;
      std::unique_ptr<Transfer> t = std::move(it->second);
      flying_.erase(it);
      ended = true;
      long version = 0;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_HTTP_VERSION, &version);
      if (version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1) {
        http1_origins_.insert(origin_key(list_[t->index].url));
      }
      curl_multi_remove_handle(multi_.get(), msg->easy_handle);
      busy_.erase(list_[t->index].destination.string());
      Status outcome = finish(*t, msg->data.result);
      if (outcome) slots_[t->index].state = State::Done;
      else fail_entry(t->index, std::move(outcome).take_error());
    }
    report_prefix();
    return ended;
  }

  void report_prefix() {
    while (reported_ < slots_.size() && slots_[reported_].state == State::Done) {
      ++reported_;
      if (options_.on_entry_done) options_.on_entry_done(reported_);
    }
  }

  const std::vector<Download>& list_;
  const TransferOptions& options_;
  std::vector<Slot> slots_;
  std::size_t first_failed_;
  std::size_t cursor_ = 0;
  std::size_t reported_ = 0;
  std::deque<std::size_t> waiting_;
  std::set<std::string> busy_;
  std::set<std::string> http1_origins_;
  std::unique_ptr<CURLM, MultiFree> multi_;
  std::map<CURL*, std::unique_ptr<Transfer>> flying_;
};

}  // namespace

Status run_downloads(const std::vector<Download>& list, const TransferOptions& options) {
  if (list.empty()) return {};
  Engine engine(list, options);
  return engine.run();
}

Status download_file_checked(const std::string& url, const std::filesystem::path& destination,
                             const std::optional<std::string>& sha1) {
  return run_downloads({Download{url, destination, sha1, std::nullopt}});
}

}  // namespace pellux::net
