#pragma once
// The table of embedded front-end files: routes (sorted by byte order, several routes may share a
// stream) and brotli streams. The build generates the executable's own table from the UI build.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assets/assets.hpp"

namespace pellux::assets {

struct AssetStream {
  const unsigned char* data;    // one brotli stream
  std::size_t compressed_size;
  std::size_t size;             // size once decompressed
};

struct AssetRoute {
  std::string_view route;  // "/assets/index-<hash>.js"
  std::size_t stream;      // index into AssetTable::streams
};

struct AssetTable {
  std::span<const AssetRoute> routes;
  std::span<const AssetStream> streams;
};

// The table built into this executable.
const AssetTable& embedded_asset_table();

// The request answer over any table (the embedded one in the program, small ones in tests).
std::optional<Asset> lookup_in(const AssetTable& table, std::string_view path_with_query);

// Exact route match, letter case included.
const AssetRoute* find_route(const AssetTable& table, std::string_view route);

// The stream's bytes, or nullopt when it does not decode to its recorded size.
std::optional<std::string> decompress(const AssetStream& stream);

// Content type of a served file: its content signature first (except for SVG routes), then the
// extension of the requested path.
std::string content_type_for(std::string_view requested_path, std::string_view served_route,
                             std::string_view body);

}  // namespace pellux::assets
