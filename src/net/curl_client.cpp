#include "net/curl_client.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "net/test_seams.hpp"

namespace pellux::net {

namespace {

constexpr std::chrono::milliseconds kConnectLimit{30000};
constexpr std::chrono::seconds kIdleLimit{60};

std::atomic<long> g_connect_ms{kConnectLimit.count()};
std::atomic<long> g_idle_s{kIdleLimit.count()};

std::mutex g_seam_mutex;
std::string g_ca_pem;
// libcurl keeps a list's pointer for a handle's life, so every list set stays until the seam is
// reset (once the test's transfers are over) or the process ends (tests only).
struct ConnectToLists {
  std::vector<curl_slist*> lists;
  ~ConnectToLists() { clear(); }
  void clear() {
    for (curl_slist* list : lists) curl_slist_free_all(list);
    lists.clear();
  }
};
ConnectToLists g_connect_to_lists;
curl_slist* g_connect_to = nullptr;

struct Shared {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Shared() {
    // Once per process, before any thread uses libcurl.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) std::abort();
    share = curl_share_init();
    if (!share) std::abort();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  // Never cleaned up: easy handles of detached work may still point at it at exit.

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

Shared& shared() {
  static Shared* instance = new Shared();
  return *instance;
}

}  // namespace

namespace testing {

void set_time_limits(std::chrono::milliseconds connect, std::chrono::seconds idle) {
  g_connect_ms = static_cast<long>(connect.count());
  g_idle_s = static_cast<long>(idle.count() < 1 ? 1 : idle.count());
}

void reset_time_limits() { set_time_limits(kConnectLimit, kIdleLimit); }

void set_trusted_ca(std::string pem) {
  std::lock_guard lock(g_seam_mutex);
  g_ca_pem = std::move(pem);
}

void set_connect_to(std::vector<std::string> entries) {
  curl_slist* list = nullptr;
  for (const std::string& entry : entries) list = curl_slist_append(list, entry.c_str());
  std::lock_guard lock(g_seam_mutex);
  if (list == nullptr) g_connect_to_lists.clear();
  else g_connect_to_lists.lists.push_back(list);
  g_connect_to = list;
}

}  // namespace testing

namespace detail {

EasyHandle new_easy(char* error_buffer) {
  EasyHandle h(curl_easy_init());
  if (!h) std::abort();
  set_common_options(h.get(), error_buffer);
  return h;
}

void set_common_options(CURL* e, char* error_buffer) {
  CURLSH* share = shared().share;
  error_buffer[0] = '\0';
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(e, CURLOPT_SHARE, share);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, g_connect_ms.load());
  // No byte for the whole idle limit (below 1 byte/s over it) ends the transfer.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, g_idle_s.load());
  curl_easy_setopt(e, CURLOPT_MAXCONNECTS, 64L);
  // A proxy's answer to CONNECT is not the server's: only the server's responses are read.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  std::lock_guard lock(g_seam_mutex);
  if (!g_ca_pem.empty()) {
    curl_blob blob{g_ca_pem.data(), g_ca_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (g_connect_to) curl_easy_setopt(e, CURLOPT_CONNECT_TO, g_connect_to);
}

std::string client_error_text(CURLcode code, const char* error_buffer, std::string_view url) {
  std::string message = (error_buffer && error_buffer[0]) ? error_buffer : curl_easy_strerror(code);
  return message + " for url (" + std::string(url) + ")";
}

curl_slist* append_header(curl_slist* list, std::string_view name, std::string_view value) {
  std::string line(name);
  if (value.empty()) line += ";";
  else line += ": " + std::string(value);
  curl_slist* next = curl_slist_append(list, line.c_str());
  if (!next) std::abort();
  return next;
}

}  // namespace detail

}  // namespace pellux::net
