/*
 * Checks the explorer's filters against fixed lists and a character rule, then turns each present
 * filter into its own facet group. It form-encodes those groups with the query, sort, offset and
 * limit. search_modrinth builds the client first, then this query, and sends one GET. Transport,
 * HTTP-status and decoding failures all come back as Network errors, each with its own text.
 */
#include "modrinth/search.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "modrinth/client.hpp"
#include "net/form.hpp"
#include "records/results.hpp"
#include "util/unicode.hpp"

namespace pellux::modrinth {
namespace {

constexpr std::array<std::string_view, 4> kProjectTypes{"mod", "modpack", "resourcepack", "shader"};
constexpr std::array<std::string_view, 5> kSortOrders{"relevance", "downloads", "follows", "updated", "newest"};
constexpr std::size_t kMaxFilterBytes = 96;
constexpr std::uint32_t kDefaultLimit = 24;
constexpr std::uint32_t kMaxLimit = 48;

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Accepts 1 to kMaxFilterBytes bytes of ASCII letters, digits and "+-._". Any other byte fails,
// including every byte of a multibyte UTF-8 character: "1.20.1" passes and "1.20 1" does not.
bool is_filter_text(std::string_view text) {
  if (text.empty() || text.size() > kMaxFilterBytes) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '_';
  });
}

}  // namespace

Result<std::string> build_search_query(const records::ModrinthSearchInput& input) {
  // Each filter is pushed as a one-element inner list. With no filter the outer list stays empty
  // and is still serialized and sent.
  std::vector<std::vector<std::string>> facets;
  if (input.projectType) {
    if (!listed(kProjectTypes, *input.projectType)) return fail(ErrorKind::Invalid, "Type Modrinth invalide");
    facets.push_back({"project_type:" + *input.projectType});
  }
  if (input.minecraftVersion) {
    // Trimmed first, so a blank or whitespace-only version means no filter rather than a refusal.
    // The project type, by contrast, is compared untrimmed and with case counting.
    std::string_view version = util::trim_unicode(*input.minecraftVersion);
    if (!version.empty()) {
      if (!is_filter_text(version)) return fail(ErrorKind::Invalid, "Version Minecraft invalide");
      facets.push_back({"versions:" + std::string(version)});
    }
  }
  if (input.loader) {
    std::string_view trimmed = util::trim_unicode(*input.loader);
    if (!trimmed.empty()) {
      // Lower-cased before the check, which runs on the lowered text: " Fabric " becomes the facet
      // "categories:fabric".
      std::string loader = util::to_lower_full(trimmed);
      if (!is_filter_text(loader)) return fail(ErrorKind::Invalid, "Loader invalide");
      facets.push_back({"categories:" + loader});
    }
  }
  std::string sort = input.sort.value_or("relevance");
  if (!listed(kSortOrders, sort)) return fail(ErrorKind::Invalid, "Tri Modrinth invalide");
  // An out-of-range limit is clamped, not refused: 0 becomes 1, 100 becomes 48, and an absent one
  // becomes 24. The offset is sent as given, 0 when absent.
  std::uint32_t limit = std::clamp<std::uint32_t>(input.limit.value_or(kDefaultLimit), 1, kMaxLimit);
  return net::form_encode({
      {"query", input.query.value_or("")},
      {"facets", records::serialize_text_lists(facets)},
      {"index", sort},
      {"offset", std::to_string(input.offset.value_or(0))},
      {"limit", std::to_string(limit)},
  });
}

Result<records::ModrinthSearchResult> search_modrinth(const records::ModrinthSearchInput& input) {
  PELLUX_TRY(ModrinthClient client, modrinth_http_client());
  PELLUX_TRY(std::string query, build_search_query(input));
  auto response = modrinth_get(client, modrinth_api_url("/search") + "?" + query);
  if (!response) return fail(ErrorKind::Network, "Modrinth inaccessible: " + response.error());
  if (!response->success()) {
    return fail(ErrorKind::Network,
                "Modrinth HTTP " + net::status_text(response->status) + ": " + net::reply_text(response->body));
  }
  // A body that does not decode is also a Network failure, worded apart from HTTP failures.
  auto result = decode_reply<records::ModrinthSearchResult>(response->body);
  if (!result) return fail(ErrorKind::Network, "Réponse Modrinth invalide: " + result.error());
  return result;
}

}  // namespace pellux::modrinth
