#pragma once
// The front end built into the executable, served by route on the application scheme.
#include <optional>
#include <string>
#include <string_view>

namespace pellux::assets {

struct Asset {
  std::string body;
  std::string content_type;
};

// Answers a request path (a query or fragment after it is ignored). Unknown routes answer with
// index.html; nullopt only when the table itself has no index.html.
std::optional<Asset> lookup(std::string_view path_with_query);

}  // namespace pellux::assets
