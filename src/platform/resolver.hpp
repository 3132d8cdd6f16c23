#pragma once
// Host-name resolution: the addresses of a host (literals included) and the SRV records of a name.
// The launcher uses the system's resolver for addresses and c-ares, configured like the system,
// for SRV records; tests install a table of their own or a c-ares resolver aimed at a local
// DNS server. Both calls block their thread, at most until the caller's deadline, and keep no
// answer between calls.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

struct addrinfo;

namespace pellux::platform {

// One IPv4 or IPv6 address with a port (and, for IPv6, its scope).
struct SocketAddress {
  bool ipv6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first 4
  std::uint16_t port = 0;
  std::uint32_t scope_id = 0;

  bool operator==(const SocketAddress&) const = default;
};

// "127.0.0.1:25565" or "[::1]:25565".
std::string socket_address_text(const SocketAddress& address);
// An address literal ("127.0.0.1", "::1") with a port; nothing for any other text.
std::optional<SocketAddress> parse_socket_address(std::string_view ip, std::uint16_t port);

struct SrvRecord {
  std::uint16_t priority = 0;
  std::uint16_t weight = 0;
  std::uint16_t port = 0;
  std::string target;  // as the answer gives it
};

// When a lookup must have ended: there it fails as timed out (ErrorKind::Network).
// kNoLookupDeadline leaves the resolver's own time-outs and retries alone.
using LookupDeadline = std::chrono::steady_clock::time_point;
inline constexpr LookupDeadline kNoLookupDeadline = LookupDeadline::max();

class Resolver {
 public:
  virtual ~Resolver() = default;
  // Every address of `host`, each with `port`, in the resolver's order. Fails with the resolver's
  // own text.
  virtual Result<std::vector<SocketAddress>> addresses(const std::string& host, std::uint16_t port,
                                                       LookupDeadline deadline) = 0;
  // The SRV records of `name`, in the answer's order. A resolver that cannot start fails with
  // ErrorKind::Io; a lookup that fails (no such name, no records, time-out) with
  // ErrorKind::NotFound or ErrorKind::Network. Texts are the resolver's own.
  virtual Result<std::vector<SrvRecord>> srv_records(const std::string& name, LookupDeadline deadline) = 0;
};

// Addresses from getaddrinfo: an address literal read at once, with no lookup; a name, with a
// deadline, on a thread of its own (see start_owned_thread) that the caller stops waiting for at
// its deadline, shared by every caller asking for that host while it runs; SRV through a c-ares channel built from the system's configuration for each lookup,
// whose time-out and tries come from the time left when there is a deadline.
std::shared_ptr<Resolver> make_system_resolver();
// Both calls through c-ares, asking only `servers` ("127.0.0.1:5353,..."), with no hosts file and
// no search domains. For tests against a local DNS server.
std::shared_ptr<Resolver> make_dns_resolver(std::string servers);

// What the system resolver calls in getaddrinfo's place for a name, with no service (tests block
// it to play a hung name service); its answers are freed with freeaddrinfo. Empty goes back to
// getaddrinfo.
using AddressInfoFunction = std::function<int(const char* host, const addrinfo* hints, addrinfo** found)>;
void set_address_info_function(AddressInfoFunction f);

// Hosts the system resolver may be looking up at once, on their threads. Past them a lookup with
// a deadline fails at once, refused (a hung name service would otherwise pile up threads); an
// address literal takes no place.
inline constexpr std::size_t kMaxSystemLookups = 64;
// Whether a lookup failed that way; a caller with a deadline reads it as that deadline come.
bool lookup_refused(const Error& error);

// The process-wide resolver: the system one unless another was installed.
std::shared_ptr<Resolver> resolver();
// Installs `r` for the whole process; nullptr goes back to the system resolver.
void set_resolver(std::shared_ptr<Resolver> r);

}  // namespace pellux::platform
