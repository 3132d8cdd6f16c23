#include "platform/resolver.hpp"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <ares.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/thread.hpp"

namespace pellux::platform {

namespace {

// A name holding a NUL byte would be cut short on its way to the C resolvers and ask for
// another name: it names nothing.
bool has_nul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

std::optional<SocketAddress> from_sockaddr(const sockaddr* addr, std::uint16_t port) {
  SocketAddress out;
  out.port = port;
  if (addr->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(addr);
    std::memcpy(out.bytes.data(), &v4->sin_addr, 4);
    return out;
  }
  if (addr->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(addr);
    out.ipv6 = true;
    std::memcpy(out.bytes.data(), &v6->sin6_addr, 16);
    out.scope_id = v6->sin6_scope_id;
    return out;
  }
  return std::nullopt;
}

// ---- system addresses ----------------------------------------------------------------------------

// Never destroyed: a lookup thread left running at exit may still call it.
std::mutex& address_info_mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
AddressInfoFunction& address_info_slot() {
  static auto* slot = new AddressInfoFunction();
  return *slot;
}

int call_address_info(const char* host, const addrinfo* hints, addrinfo** found) {
  AddressInfoFunction f;
  {
    std::lock_guard lock(address_info_mutex());
    f = address_info_slot();
  }
  return f ? f(host, hints, found) : getaddrinfo(host, nullptr, hints, found);
}

Result<std::vector<SocketAddress>> system_addresses(const std::string& host, std::uint16_t port) {
  if (has_nul(host)) return fail(ErrorKind::NotFound, gai_strerror(EAI_NONAME));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = call_address_info(host.c_str(), &hints, &found);
  if (rc == EAI_SYSTEM) return fail(ErrorKind::Network, std::strerror(errno));
  if (rc != 0) return fail(ErrorKind::NotFound, gai_strerror(rc));
  std::vector<SocketAddress> out;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    if (auto address = from_sockaddr(ai->ai_addr, port)) out.push_back(*address);
  }
  freeaddrinfo(found);
  return out;
}

// An address written as one ("127.0.0.1", "::1", "fe80::1%lo") is read by getaddrinfo without the
// name service, so it never blocks (and the hung service of the tests is not asked); nothing for
// a name.
std::optional<std::vector<SocketAddress>> numeric_addresses(const std::string& host, std::uint16_t port) {
  if (has_nul(host)) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* raw = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0) return std::nullopt;
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> found(raw, freeaddrinfo);
  std::vector<SocketAddress> out;
  for (const addrinfo* ai = found.get(); ai != nullptr; ai = ai->ai_next) {
    if (auto address = from_sockaddr(ai->ai_addr, port)) out.push_back(*address);
  }
  return out;
}

using Clock = std::chrono::steady_clock;

Error lookup_timed_out() { return fail(ErrorKind::Network, ares_strerror(ARES_ETIMEOUT)); }

// The failure of a lookup refused because kMaxSystemLookups are still running.
constexpr std::string_view kTooManyLookups = "Trop de résolutions de noms en cours.";

// One getaddrinfo in flight, for every caller that asks for its host meanwhile. Addresses come
// without a port: each caller puts its own.
struct HostLookup {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<Result<std::vector<SocketAddress>>> answer;
};

// The hosts being looked up. Never destroyed: a lookup still running at exit ends by removing
// itself.
struct HostLookups {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<HostLookup>> running;
};

HostLookups& host_lookups() {
  static auto* lookups = new HostLookups();
  return *lookups;
}

// The lookup running for `host`, or a new one on a thread of its own (owned by the process's
// runtime); refused when kMaxSystemLookups hosts are being looked up already.
Result<std::shared_ptr<HostLookup>> join_or_start_lookup(const std::string& host) {
  HostLookups& lookups = host_lookups();
  std::lock_guard lock(lookups.mutex);
  if (auto it = lookups.running.find(host); it != lookups.running.end()) return it->second;
  if (lookups.running.size() >= kMaxSystemLookups) return fail(ErrorKind::Network, std::string(kTooManyLookups));
  auto lookup = std::make_shared<HostLookup>();
  lookups.running.emplace(host, lookup);
  try {
    start_owned_thread("pellux-lookup", [host, lookup] {
      auto answer = system_addresses(host, 0);
      {
        // Out of the table first: a caller coming now starts a fresh lookup, nothing is cached.
        std::lock_guard table(host_lookups().mutex);
        host_lookups().running.erase(host);
      }
      std::lock_guard guard(lookup->mutex);
      lookup->answer.emplace(std::move(answer));
      lookup->ready.notify_all();
    });
  } catch (const std::system_error& e) {
    lookups.running.erase(host);
    return fail(ErrorKind::Network, e.what());
  }
  return lookup;
}

// getaddrinfo cannot be cut: it runs on a thread of its own, which the caller stops waiting for
// at the deadline and which ends by itself within the system's own time-outs (or, when the name
// service hangs, never). One per host at a time and kMaxSystemLookups in all keep hung ones from
// piling up.
Result<std::vector<SocketAddress>> system_addresses_until(const std::string& host, std::uint16_t port,
                                                          LookupDeadline deadline) {
  // Read before any thread or place under the cap is taken: hung names never hold an address back.
  if (auto numeric = numeric_addresses(host, port)) return std::move(*numeric);
  if (deadline == kNoLookupDeadline) return system_addresses(host, port);
  if (Clock::now() >= deadline) return lookup_timed_out();
  PELLUX_TRY(std::shared_ptr<HostLookup> lookup, join_or_start_lookup(host));
  std::unique_lock lock(lookup->mutex);
  if (!lookup->ready.wait_until(lock, deadline, [&] { return lookup->answer.has_value(); })) {
    return lookup_timed_out();
  }
  if (!*lookup->answer) return lookup->answer->error_value();
  std::vector<SocketAddress> addresses = **lookup->answer;
  for (SocketAddress& address : addresses) address.port = port;
  return addresses;
}

// ---- c-ares --------------------------------------------------------------------------------------

// Which servers a channel asks: the system's configuration, or the given list only.
struct DnsConfig {
  std::optional<std::string> servers;  // nothing: the system's
};

ErrorKind lookup_kind(int status) {
  return status == ARES_ENOTFOUND || status == ARES_ENODATA ? ErrorKind::NotFound : ErrorKind::Network;
}

class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() {
    if (channel_ != nullptr) ares_destroy(channel_);
  }

  // Failure: the resolver's text, as ErrorKind::Io; no time left, as a time-out.
  Status open(const DnsConfig& config, LookupDeadline deadline) {
    static std::once_flag library_once;
    static int library_status = ARES_SUCCESS;
    std::call_once(library_once, [] { library_status = ares_library_init(ARES_LIB_INIT_ALL); });
    if (library_status != ARES_SUCCESS) return fail(ErrorKind::Io, ares_strerror(library_status));
    ares_options options{};
    int mask = 0;
    if (deadline != kNoLookupDeadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return lookup_timed_out();
      // c-ares doubles a server's time-out on its second try: two tries of a third and two
      // thirds end with the time left, where the defaults (5 s, 4 tries) take 75 s.
      options.timeout = static_cast<int>(std::clamp<long long>(left / 3, 1, 5000));
      options.tries = 2;
      mask |= ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
    }
    char lookups[] = "b";  // DNS only, no hosts file
    if (config.servers) {
      options.lookups = lookups;
      options.domains = nullptr;
      options.ndomains = 0;
      mask |= ARES_OPT_LOOKUPS | ARES_OPT_DOMAINS;
    }
    int rc = ares_init_options(&channel_, &options, mask);
    if (rc == ARES_SUCCESS && config.servers) rc = ares_set_servers_ports_csv(channel_, config.servers->c_str());
    if (rc != ARES_SUCCESS) return fail(ErrorKind::Io, ares_strerror(rc));
    return {};
  }

  ares_channel get() const { return channel_; }

  // Turns the channel's sockets and timers until `done` is set by a callback; false when the
  // deadline came first (the channel's destruction then ends the query).
  bool run_until(const bool& done, LookupDeadline deadline) {
    while (!done) {
      ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
      int bits = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
      pollfd fds[ARES_GETSOCK_MAXNUM];
      nfds_t count = 0;
      for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        short events = 0;
        if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
        if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
        if (events != 0) fds[count++] = pollfd{sockets[i], events, 0};
      }
      timeval tv{};
      timeval* wait = ares_timeout(channel_, nullptr, &tv);
      if (count == 0 && wait == nullptr) return true;  // nothing pending: the callback has run
      long long ms = wait == nullptr ? -1 : tv.tv_sec * 1000LL + (tv.tv_usec + 999) / 1000;
      if (deadline != kNoLookupDeadline) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        ms = ms < 0 ? left : std::min(ms, static_cast<long long>(left));
      }
      int ready = poll(fds, count, static_cast<int>(ms));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // time-outs and retries
        continue;
      }
      for (nfds_t i = 0; i < count; ++i) {
        bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        bool writable = (fds[i].revents & POLLOUT) != 0;
        if (!readable && !writable) continue;
        ares_process_fd(channel_, readable ? fds[i].fd : ARES_SOCKET_BAD, writable ? fds[i].fd : ARES_SOCKET_BAD);
      }
    }
    return true;
  }

 private:
  ares_channel channel_ = nullptr;
};

struct SrvQuery {
  bool done = false;
  int status = ARES_ETIMEOUT;
  std::vector<SrvRecord> records;
};

void on_srv_answer(void* arg, int status, int /*timeouts*/, unsigned char* answer, int length) {
  auto* query = static_cast<SrvQuery*>(arg);
  query->done = true;
  query->status = status;
  if (status != ARES_SUCCESS) return;
  ares_srv_reply* replies = nullptr;
  query->status = ares_parse_srv_reply(answer, length, &replies);
  for (const ares_srv_reply* r = replies; r != nullptr; r = r->next) {
    query->records.push_back(SrvRecord{r->priority, r->weight, r->port, r->host != nullptr ? r->host : ""});
  }
  if (replies != nullptr) ares_free_data(replies);
}

Result<std::vector<SrvRecord>> dns_srv_records(const DnsConfig& config, const std::string& name,
                                               LookupDeadline deadline) {
  SrvQuery query;  // outlives the channel, whose destruction may still call back
  Channel channel;
  PELLUX_CHECK(channel.open(config, deadline));
  if (has_nul(name)) return fail(ErrorKind::NotFound, ares_strerror(ARES_EBADNAME));
  ares_query(channel.get(), name.c_str(), ns_c_in, ns_t_srv, on_srv_answer, &query);
  if (!channel.run_until(query.done, deadline)) return lookup_timed_out();
  if (query.status != ARES_SUCCESS) return fail(lookup_kind(query.status), ares_strerror(query.status));
  return std::move(query.records);
}

struct AddressQuery {
  bool done = false;
  int status = ARES_ETIMEOUT;
  std::uint16_t port = 0;
  std::vector<SocketAddress> addresses;
};

void on_addresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* found) {
  auto* query = static_cast<AddressQuery*>(arg);
  query->done = true;
  query->status = status;
  if (found == nullptr) return;
  for (const ares_addrinfo_node* node = found->nodes; node != nullptr; node = node->ai_next) {
    if (auto address = from_sockaddr(node->ai_addr, query->port)) query->addresses.push_back(*address);
  }
  ares_freeaddrinfo(found);
}

Result<std::vector<SocketAddress>> dns_addresses(const DnsConfig& config, const std::string& host,
                                                 std::uint16_t port, LookupDeadline deadline) {
  AddressQuery query;
  query.port = port;
  Channel channel;
  PELLUX_CHECK(channel.open(config, deadline));
  if (has_nul(host)) return fail(ErrorKind::NotFound, ares_strerror(ARES_EBADNAME));
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(channel.get(), host.c_str(), nullptr, &hints, on_addresses, &query);
  if (!channel.run_until(query.done, deadline)) return lookup_timed_out();
  if (query.status != ARES_SUCCESS) return fail(lookup_kind(query.status), ares_strerror(query.status));
  return std::move(query.addresses);
}

class SystemResolver final : public Resolver {
 public:
  Result<std::vector<SocketAddress>> addresses(const std::string& host, std::uint16_t port,
                                               LookupDeadline deadline) override {
    return system_addresses_until(host, port, deadline);
  }
  Result<std::vector<SrvRecord>> srv_records(const std::string& name, LookupDeadline deadline) override {
    return dns_srv_records(DnsConfig{}, name, deadline);
  }
};

class DnsResolver final : public Resolver {
 public:
  explicit DnsResolver(std::string servers) : config_{std::move(servers)} {}
  Result<std::vector<SocketAddress>> addresses(const std::string& host, std::uint16_t port,
                                               LookupDeadline deadline) override {
    return dns_addresses(config_, host, port, deadline);
  }
  Result<std::vector<SrvRecord>> srv_records(const std::string& name, LookupDeadline deadline) override {
    return dns_srv_records(config_, name, deadline);
  }

 private:
  DnsConfig config_;
};

std::mutex slot_mutex;
std::shared_ptr<Resolver>& slot() {
  static std::shared_ptr<Resolver> current;
  return current;
}

}  // namespace

std::string socket_address_text(const SocketAddress& address) {
  char ip[INET6_ADDRSTRLEN] = {};
  inet_ntop(address.ipv6 ? AF_INET6 : AF_INET, address.bytes.data(), ip, sizeof ip);
  std::string port = std::to_string(address.port);
  if (!address.ipv6) return std::string(ip) + ":" + port;
  std::string scope = address.scope_id != 0 ? "%" + std::to_string(address.scope_id) : "";
  return "[" + std::string(ip) + scope + "]:" + port;
}

std::optional<SocketAddress> parse_socket_address(std::string_view ip, std::uint16_t port) {
  std::string text(ip);
  if (has_nul(text)) return std::nullopt;
  SocketAddress out;
  out.port = port;
  if (inet_pton(AF_INET, text.c_str(), out.bytes.data()) == 1) return out;
  if (inet_pton(AF_INET6, text.c_str(), out.bytes.data()) == 1) {
    out.ipv6 = true;
    return out;
  }
  return std::nullopt;
}

void set_address_info_function(AddressInfoFunction f) {
  std::lock_guard lock(address_info_mutex());
  address_info_slot() = std::move(f);
}

bool lookup_refused(const Error& error) { return error.kind == ErrorKind::Network && error.text == kTooManyLookups; }

std::shared_ptr<Resolver> make_system_resolver() { return std::make_shared<SystemResolver>(); }

std::shared_ptr<Resolver> make_dns_resolver(std::string servers) {
  return std::make_shared<DnsResolver>(std::move(servers));
}

std::shared_ptr<Resolver> resolver() {
  std::lock_guard<std::mutex> guard(slot_mutex);
  if (!slot()) slot() = make_system_resolver();
  return slot();
}

void set_resolver(std::shared_ptr<Resolver> r) {
  std::lock_guard<std::mutex> guard(slot_mutex);
  slot() = std::move(r);
}

}  // namespace pellux::platform
