// The URL adapter. The input is an address and a second one (after the first NUL) resolved
// against it. Properties: writing then reading gives the same value (the serialised form of a
// parsed address parses to itself, part by part); the origin of an address is same-origin with
// it; normalising is parsing then serialising.
//
// Speed: each input goes through libcurl's URL API up to six times (the parse, the relative
// resolution, and a re-parse and normalisation of each result), each one allocating its handle
// and parts; about 900 executions per second were measured with the machine fully loaded by
// other builds, several thousand without.
#include "fuzz_support.hpp"
#include "net/url.hpp"

namespace {

using namespace pellux;
using fuzz::require;

void check_stable(const net::Url& url) {
  const std::string href = url.href();
  auto again = net::parse_url(href);
  require(again.ok(), "a serialised address parses");
  require(again->href() == href, "serialising is stable");
  require(again->scheme == url.scheme && again->host == url.host && again->port == url.port &&
              again->path == url.path && again->query == url.query && again->fragment == url.fragment,
          "parts survive their writing");
  require(net::same_origin(url, *again), "same origin as itself");
  auto normal = net::normalize_url(href);
  require(normal.ok() && *normal == href, "normalising a serialised address changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [first, second] = fuzz::split_two(fuzz::text_of(data, size));
  auto base = net::parse_url(first);
  if (!base) return 0;
  check_stable(*base);
  (void)base->origin();
  (void)base->effective_port();
  auto relative = net::parse_url(second, *base);
  if (relative) check_stable(*relative);
  return 0;
}
