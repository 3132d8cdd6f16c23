// The update descriptor and the version rule. The input is a descriptor body; its text up to the
// first NUL and the rest also serve as two versions. Properties: a descriptor that reads makes an
// offer with the same version and never blank notes; a version is never newer than itself;
// "newer" is never true both ways, and agrees with the numbers parse_version_parts gives.
#include "fuzz_support.hpp"
#include "round_trip.hpp"
#include "updater/check.hpp"
#include "updater/version.hpp"
#include "util/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux;
  using fuzz::require;
  const std::string_view text = fuzz::text_of(data, size);
  if (auto latest = updater::parse_latest_file(text)) {
    fuzz::require_round_trip(*latest, "descriptor round trip");
    const std::string version = latest->version;
    auto offer = updater::offer_from(std::move(*latest));
    require(offer.version == version, "the offer keeps the version");
    require(!util::is_unicode_blank(offer.notes), "notes are never blank");
  }
  auto [a, b] = fuzz::split_two(text);
  require(!updater::is_newer_version(a, a), "never newer than itself");
  const bool a_newer = updater::is_newer_version(a, b);
  const bool b_newer = updater::is_newer_version(b, a);
  require(!(a_newer && b_newer), "never newer both ways");
  auto pa = updater::parse_version_parts(a);
  auto pb = updater::parse_version_parts(b);
  require(!pa.empty() && pa.size() <= 3 && !pb.empty() && pb.size() <= 3, "one to three parts");
  pa.resize(3, 0);
  pb.resize(3, 0);
  require(a_newer == (pa > pb) && b_newer == (pb > pa), "newer follows the numbers");
  return 0;
}
