#include "net/transfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <thread>

#include "net/curl_client.hpp"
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

// One transfer in flight: the body goes to a temporary sibling and through the digest.
struct Transfer {
  std::size_t index = 0;
  const Download* download = nullptr;
  char error_buffer[CURL_ERROR_SIZE];
  detail::EasyHandle easy;
  int fd = -1;
  std::filesystem::path temp;
  util::Hasher hasher{util::DigestKind::Sha1};
  long status = 0;       // the final response's status, once its headers are in
  bool bad_status = false;
  int write_errno = 0;

  ~Transfer() { discard(); }

  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temp.empty()) ::unlink(temp.c_str());
    temp.clear();
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
      std::size_t space = line.find(' ');
      long code = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
      t.pending_status = code;
    } else if (line == "\r\n" || line == "\n") {
      long code = t.pending_status;
      bool followed = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
      if (code >= 200 && !(followed && t.saw_location)) {
        t.status = code;
        // A failed status is dropped unread.
        if (code < 200 || code > 299) {
          t.bad_status = true;
          return 0;
        }
      }
      t.saw_location = false;
    } else if (util::ascii_lower(line.substr(0, 9)) == "location:") {
      t.saw_location = true;
    }
    return n;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    std::size_t n = size * count;
    t.hasher.update(std::string_view(data, n));
    std::size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(t.fd, data + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        t.write_errno = errno;
        return 0;
      }
      done += static_cast<std::size_t>(w);
    }
    return n;
  }

  long pending_status = 0;
  bool saw_location = false;
};

// The temporary sibling: hidden, unique, in the destination's own folder (so rename is atomic).
Status open_temp(Transfer& t) {
  const std::filesystem::path& dest = t.download->destination;
  std::filesystem::path dir = dest.parent_path();
  std::error_code ec;
  if (!dir.empty()) {
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(ErrorKind::Io, util::io_error_text(ec));
  }
  std::string templ = (dir / ("." + dest.filename().string() + ".pellux-XXXXXX")).string();
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return fail(ErrorKind::Io, util::io_error_text(errno));
  ::fchmod(fd, 0644);
  t.fd = fd;
  t.temp = templ;
  return {};
}

curl_slist* no_default_headers() {
  // libcurl's own Accept goes: downloads send no header of their own.
  static curl_slist* list = curl_slist_append(nullptr, "Accept:");
  return list;
}

// The outcome of a finished transfer: the file in place, or the entry's error.
Status finish(Transfer& t, CURLcode rc) {
  const Download& d = *t.download;
  if (t.bad_status) {
    return fail(ErrorKind::Network, "Téléchargement HTTP " + status_text(t.status) + " — " + d.url);
  }
  if (t.write_errno != 0) return fail(ErrorKind::Io, util::io_error_text(t.write_errno));
  if (rc != CURLE_OK) {
    std::string text = detail::client_error_text(rc, t.error_buffer, d.url);
    if (t.status == 0) return fail(ErrorKind::Network, "Téléchargement impossible: " + text);
    return fail(ErrorKind::Network, std::move(text));
  }
  if (::close(t.fd) != 0) {
    t.fd = -1;
    return fail(ErrorKind::Io, util::io_error_text(errno));
  }
  t.fd = -1;
  if (d.sha1 && t.hasher.hex_final() != *d.sha1) {
    return fail(ErrorKind::Network, "SHA1 invalide: " + display(d.destination));
  }
  if (::rename(t.temp.c_str(), d.destination.c_str()) != 0) return fail(ErrorKind::Io, util::io_error_text(errno));
  t.temp.clear();
  return {};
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
      collect();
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
    auto t = std::make_unique<Transfer>();
    t->index = i;
    t->download = &list_[i];
    if (Status opened = open_temp(*t); !opened) {
      fail_entry(i, std::move(opened).take_error());
      return;
    }
    t->easy = detail::new_easy(t->error_buffer);
    CURL* e = t->easy.get();
    curl_easy_setopt(e, CURLOPT_URL, list_[i].url.c_str());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, no_default_headers());
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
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

  void collect() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = flying_.find(msg->easy_handle);
      if (it == flying_.end()) continue;
      std::unique_ptr<Transfer> t = std::move(it->second);
      flying_.erase(it);
      curl_multi_remove_handle(multi_.get(), msg->easy_handle);
      busy_.erase(list_[t->index].destination.string());
      Status outcome = finish(*t, msg->data.result);
      if (outcome) slots_[t->index].state = State::Done;
      else fail_entry(t->index, std::move(outcome).take_error());
    }
    report_prefix();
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
