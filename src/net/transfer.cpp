#include "net/transfer.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "jobs/job.hpp"
#include "net/curl_client.hpp"
#include "net/download.hpp"
#include "net/http.hpp"
#include "util/fs/read.hpp"
#include "util/hash.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::net {

namespace {

enum class State { Pending, Checking, Needed, Done, Failed };

struct Slot {
  State state = State::Pending;
  Error error;
};

// Without a size or a digest, only a regular file is in place (a folder stays too, as before). A
// link is not followed and a pipe or a device is not read (it could block or never end): the
// download's rename replaces whatever entry stands there.
bool kept_in_place(const std::filesystem::path& destination) {
  struct stat st {};
  return ::lstat(destination.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// A file in place that cannot be judged: the system's text after the file's name.
Slot failed_in_place(const Download& d, int err) {
  return {State::Failed, fail(ErrorKind::Io, d.destination.string() + ": " + util::io_error_text(err))};
}

// A file in place with a known size and no digest: Done when it is a regular file of that size,
// Needed when it is missing, of another size or not a regular file; a folder there fails.
Slot check_size_in_place(const Download& d) {
  struct stat st {};
  if (::lstat(d.destination.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {State::Needed, {}};
    return failed_in_place(d, errno);
  }
  if (S_ISDIR(st.st_mode)) return failed_in_place(d, EISDIR);
  const bool same = S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == *d.size;
  return {same ? State::Done : State::Needed, {}};
}

// A file in place with a known digest: Done (no request needed), Needed (missing, not a regular
// file, of another size or another digest), or Failed (a folder, or unreadable).
Slot check_in_place(const Download& d) {
  struct stat st {};
  int err = 0;
  util::UniqueFd fd = util::open_regular_file(d.destination, &st, &err, /*follow_links=*/false);
  if (!fd) {
    // A link, a pipe or a device is replaced.
    if (util::no_regular_file(err)) return {State::Needed, {}};
    return failed_in_place(d, err);
  }
  if (d.size && static_cast<std::uint64_t>(st.st_size) != *d.size) return {State::Needed, {}};
  auto digest = util::fd_digest_hex(util::DigestKind::Sha1, fd.get());
  if (!digest) return {State::Failed, fail(ErrorKind::Io, d.destination.string() + ": " + digest.error())};
  return {*digest == d.sha1 ? State::Done : State::Needed, {}};
}

// Looks at files in place on worker threads (made on first use), so that neither the system
// calls nor the hashing hold up the transfers; a finished check calls `wake`. Checks are handed
// over in batches: the engine's thread takes the lock and wakes a worker once per batch, and a
// worker that finds more waiting wakes the next.
class Checker {
 public:
  struct Checked {
    std::size_t index;
    Slot slot;
  };

  explicit Checker(std::function<void()> wake) : wake_(std::move(wake)) {}
  ~Checker() { stop(); }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  // Added and not yet taken back.
  std::size_t pending() const { return pending_; }
  // Deep enough that the workers keep hashing while the engine's thread waits for the processor.
  bool full() const { return pending_ >= 64 * workers(); }

  // Staged until the next flush(). The entry stays where it is until the check is taken back.
  void add(std::size_t index, const Download& download) {
    staged_.push_back({index, &download});
    ++pending_;
  }

  void flush() {
    if (staged_.empty()) return;
    if (threads_.empty()) {
      for (std::size_t t = 0; t < workers(); ++t) threads_.emplace_back([this] { work(); });
    }
    bool someone_idle = false;
    {
      std::lock_guard lock(mutex_);
      for (Job& job : staged_) jobs_.push_back(std::move(job));
      someone_idle = idle_ > 0;
    }
    staged_.clear();
    if (someone_idle) ready_.notify_one();
  }

  std::vector<Checked> take() {
    std::lock_guard lock(mutex_);
    pending_ -= done_.size();
    return std::exchange(done_, {});
  }

  // Drops the checks not begun and waits for those under way.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      ready_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  struct Job {
    std::size_t index;
    const Download* download;
  };

  // Read once: the count costs a read of sysfs each time.
  static std::size_t workers() {
    static const std::size_t count = std::max(1u, std::thread::hardware_concurrency());
    return count;
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (stopping_) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      const bool wake_next = !jobs_.empty() && idle_ > 0;
      lock.unlock();
      if (wake_next) ready_.notify_one();
      Slot slot = check_in_place(*job.download);
      lock.lock();
      done_.push_back({job.index, std::move(slot)});
      if (done_.size() == 1) wake_();  // once until the engine takes them
    }
  }

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::vector<Checked> done_;
  std::size_t idle_ = 0;  // workers waiting for a job
  bool stopping_ = false;
  std::size_t pending_ = 0;  // the engine's thread only
  std::vector<Job> staged_;  // the engine's thread only
  std::vector<std::thread> threads_;
};

std::string display(const std::filesystem::path& p) { return p.string(); }

bool is_followed_redirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

constexpr long kReceiveBuffer = 128 * 1024;

// An easy handle kept for the next transfer, with the error buffer it writes to.
struct Easy {
  char error_buffer[CURL_ERROR_SIZE];
  detail::EasyHandle handle;
};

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

  // Game files have no size text of their own: a body of the wrong size is a wrong digest, with
  // or without a digest to compare.
  static Expected expected_of(const Download& d) {
    Expected e;
    e.kind = ErrorKind::Network;
    e.sha1 = d.sha1;
    e.ignore_case = false;
    e.size = d.size;
    e.sha1_text = e.size_text = "SHA1 invalide: " + display(d.destination);
    return e;
  }

  std::size_t index = 0;
  const Download* download = nullptr;
  Expected expected;
  FileStreamHooks hooks;
  FileStream stream;
  std::unique_ptr<Easy> easy;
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
    std::string text = detail::client_error_text(rc, t.easy->error_buffer, d.url);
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
  Engine(DownloadFeed& feed, const TransferOptions& options)
      : feed_(feed), options_(options), checker_([this] { wake(); }) {}

  Status run() {
    multi_.reset(curl_multi_init());
    if (!multi_) std::abort();
    curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    feed_.on_change([this] { wake(); });
    struct Unhook {
      DownloadFeed& feed;
      ~Unhook() { feed.on_change(nullptr); }
    } unhook{feed_};
    std::stop_callback wake_on_stop(options_.stop, [this] { wake(); });
    for (;;) {
      take_fed();
      take_checked();
      if (options_.stop.stop_requested()) return stop_all();
      start_more();
      if (finished()) break;
      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      // A freed slot is refilled at once, not on the next wake-up.
      if (collect()) continue;
      curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
    checker_.stop();
    if (aborted_) return *aborted_;
    report_prefix();
    if (first_failed_ < list_.size()) return slots_[first_failed_].error;
    return {};
  }

 private:
  void wake() { curl_multi_wakeup(multi_.get()); }

  std::size_t limit() const { return std::max<std::size_t>(1, options_.max_in_flight); }
  // Entries that may still start: those before the first failure.
  std::size_t end() const { return std::min(list_.size(), first_failed_); }
  // Entries stay in place for the engine's life, so their paths can be the keys.
  std::string_view key(std::size_t i) const { return list_[i].destination.native(); }
  bool destination_busy(std::size_t i) const { return busy_.count(key(i)) > 0; }

  bool finished() const {
    if (aborted_) return flying_.empty();
    return closed_ && cursor_ >= end() && waiting_.empty() && ready_.empty() && flying_.empty() &&
           checker_.pending() == 0;
  }

  void take_fed() {
    if (closed_ || aborted_) return;
    DownloadFeed::Taken taken = feed_.take();
    for (Download& d : taken.added) {
      list_.push_back(std::move(d));
      slots_.emplace_back();
    }
    closed_ = taken.closed;
    if (taken.failure) {
      aborted_ = std::move(taken.failure);
      abandon_from(0);
    }
  }

  void take_checked() {
    for (Checker::Checked& c : checker_.take()) {
      if (c.index >= first_failed_) {
        busy_.erase(key(c.index));
      } else if (c.slot.state == State::Needed) {
        slots_[c.index].state = State::Needed;
        ready_.insert(c.index);  // its destination stays busy until the transfer ends
      } else {
        busy_.erase(key(c.index));
        if (c.slot.state == State::Failed) fail_entry(c.index, std::move(c.slot.error));
        else slots_[c.index].state = State::Done;
      }
    }
  }

  // The exit: every transfer in flight goes with its temporary file.
  Status stop_all() {
    abandon_from(0);
    checker_.stop();
    return fail(ErrorKind::Cancelled, std::string(jobs::kStoppedText));
  }

  void fail_entry(std::size_t i, Error error) {
    slots_[i] = {State::Failed, std::move(error)};
    if (i < first_failed_) {
      first_failed_ = i;
      abandon_from(i + 1);
    }
  }

  // Transfers from `first` on are of no use any more.
  void abandon_from(std::size_t first) {
    for (auto it = flying_.begin(); it != flying_.end();) {
      if (it->second->index >= first) {
        curl_multi_remove_handle(multi_.get(), it->first);
        busy_.erase(key(it->second->index));
        it = flying_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // A kept handle is reset before its next transfer: libcurl 7.88 carries its count of retries
  // on dead reused connections from one transfer to the next, so against a server that closes
  // every connection the handle would give up ("Connection died") after a few hundred files.
  std::unique_ptr<Easy> take_easy() {
    std::unique_ptr<Easy> easy;
    if (!idle_.empty()) {
      easy = std::move(idle_.back());
      idle_.pop_back();
      curl_easy_reset(easy->handle.get());
      detail::set_common_options(easy->handle.get(), easy->error_buffer);
    } else {
      easy = std::make_unique<Easy>();
      easy->handle = detail::new_easy(easy->error_buffer);
    }
    CURL* e = easy->handle.get();
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, no_default_headers());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    // Fewer, larger pieces to hash and write than libcurl's 16 KiB.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    return easy;
  }

  void start(std::size_t i) {
    auto t = std::make_unique<Transfer>(list_[i]);
    t->index = i;
    t->easy = take_easy();
    CURL* e = t->easy->handle.get();
    curl_easy_setopt(e, CURLOPT_URL, list_[i].url.c_str());
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, wait_for_multiplexing(list_[i].url) ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    slots_[i].state = State::Needed;
    busy_.insert(key(i));
    curl_multi_add_handle(multi_.get(), e);
    flying_.emplace(e, std::move(t));
  }

  // Waiting for a multiplexed stream: only over TLS (where it is negotiated), never on an origin
  // that answers HTTP/1, and only beside another transfer of ours. A waiting transfer is looked at
  // again only when one of this engine's transfers ends, not when another thread's request on
  // the same origin does, so alone it could wait for ever.
  bool wait_for_multiplexing(const std::string& url) const {
    return url.starts_with("https://") && !flying_.empty() && http1_origins_.count(origin_key(url)) == 0;
  }

  // Entry i's turn: a file in place is kept (without a digest) or checked on a worker (with one);
  // else it is fetched. False when there is no room for it yet.
  bool begin(std::size_t i) {
    Slot& slot = slots_[i];
    const Download& d = list_[i];
    if (slot.state == State::Pending) {
      if (!d.sha1) {
        // Judged here: one lstat, nothing to hash.
        Slot in_place = d.size ? check_size_in_place(d)
                               : Slot{kept_in_place(d.destination) ? State::Done : State::Needed, {}};
        if (in_place.state == State::Failed) {
          fail_entry(i, std::move(in_place.error));
          return true;
        }
        slot.state = in_place.state;
        if (slot.state == State::Done) return true;
      } else {
        slot.state = State::Checking;
      }
    }
    if (slot.state == State::Checking) {
      if (checker_.full()) return false;
      busy_.insert(key(i));
      checker_.add(i, d);
      return true;
    }
    if (flying_.size() >= limit()) return false;
    start(i);
    return true;
  }

  // Entries take their turn in list order; one whose destination is being written waits, and is
  // checked again once that ends.
  void start_more() {
    if (aborted_) return;
    while (!ready_.empty() && flying_.size() < limit()) {
      std::size_t i = *ready_.begin();
      ready_.erase(ready_.begin());
      if (i < first_failed_) start(i);
      else busy_.erase(key(i));
    }
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      std::size_t i = *it;
      if (i >= first_failed_) {
        it = waiting_.erase(it);
      } else if (destination_busy(i)) {
        ++it;
      } else if (begin(i)) {
        it = waiting_.erase(it);
      } else {
        break;
      }
    }
    while (cursor_ < end()) {
      if (destination_busy(cursor_)) waiting_.push_back(cursor_);
      else if (!begin(cursor_)) break;
      ++cursor_;
    }
    checker_.flush();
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
      CURLcode rc = msg->data.result;
      curl_multi_remove_handle(multi_.get(), msg->easy_handle);
      busy_.erase(key(t->index));
      Status outcome = finish(*t, rc);
      idle_.push_back(std::move(t->easy));
      if (outcome) slots_[t->index].state = State::Done;
      else fail_entry(t->index, std::move(outcome).take_error());
    }
    report_prefix();
    return ended;
  }

  // Completion goes out once the list's length is known.
  void report_prefix() {
    if (!closed_ || aborted_) return;
    while (reported_ < slots_.size() && slots_[reported_].state == State::Done) {
      ++reported_;
      if (options_.on_entry_done) options_.on_entry_done(reported_);
    }
  }

  DownloadFeed& feed_;
  const TransferOptions& options_;
  std::deque<Download> list_;  // stable addresses: transfers point at their entry
  std::deque<Slot> slots_;
  bool closed_ = false;
  std::optional<Error> aborted_;
  std::size_t first_failed_ = static_cast<std::size_t>(-1);
  std::size_t cursor_ = 0;
  std::size_t reported_ = 0;
  std::deque<std::size_t> waiting_;
  std::set<std::size_t> ready_;  // checked, to be fetched
  std::unordered_set<std::string_view> busy_;  // destinations being checked or written
  std::set<std::string> http1_origins_;
  std::unique_ptr<CURLM, MultiFree> multi_;
  Checker checker_;  // before the handles it may wake go
  std::vector<std::unique_ptr<Easy>> idle_;
  std::map<CURL*, std::unique_ptr<Transfer>> flying_;
};

}  // namespace

// The engine is woken under the lock, so never once it has stopped listening.
void DownloadFeed::changed() {
  if (wake_) wake_();
}

void DownloadFeed::add(std::vector<Download> more) {
  std::lock_guard lock(mutex_);
  added_.insert(added_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  changed();
}

void DownloadFeed::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed();
}

void DownloadFeed::fail(Error error) {
  std::lock_guard lock(mutex_);
  if (!failure_) failure_ = std::move(error);
  changed();
}

DownloadFeed::Taken DownloadFeed::take() {
  std::lock_guard lock(mutex_);
  return {std::exchange(added_, {}), closed_, failure_};
}

void DownloadFeed::on_change(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

Status run_downloads(DownloadFeed& feed, const TransferOptions& options) {
  Engine engine(feed, options);
  return engine.run();
}

Status run_downloads(const std::vector<Download>& list, const TransferOptions& options) {
  if (list.empty()) return {};
  DownloadFeed feed(list);
  feed.close();
  return run_downloads(feed, options);
}

Status download_file_checked(const std::string& url, const std::filesystem::path& destination,
                             const std::optional<std::string>& sha1, std::stop_token stop) {
  TransferOptions options;
  options.stop = std::move(stop);
  return run_downloads({Download{url, destination, sha1, std::nullopt}}, options);
}

}  // namespace pellux::net
