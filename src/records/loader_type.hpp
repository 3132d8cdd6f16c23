#pragma once
// `LoaderType`: the mod loader of an instance, a server profile or a loader-version query.
// Read from a string ("fabric") or an object with one key and the value null ({"fabric":null});
// always written as the string.
#include <optional>
#include <string_view>

#include "records/codec.hpp"

namespace pellux::records {

enum class LoaderType { Vanilla, Fabric, Forge, NeoForge, Quilt };

// "vanilla", "fabric", "forge", "neoforge", "quilt": the JSON text, also the text that the
// installation and the modpack install use.
std::string_view loader_type_json_text(LoaderType loader);
// "Vanilla", "Fabric", "Forge", "Neoforge", "Quilt".
std::string_view loader_type_debug_name(LoaderType loader);
// Byte-for-byte match of the JSON text; capitals are no match.
std::optional<LoaderType> loader_type_from_json_text(std::string_view text);
// The same, failing with "unknown variant `X`, expected one of `vanilla`, ...".
Result<LoaderType> loader_type_variant_visitor(std::string_view text);

template <>
struct Codec<LoaderType> {
  static LoaderType read(detail::TextReader& r);
  static LoaderType read(const nlohmann::json& v);
  static void write(LoaderType value, detail::Writer& w);
};

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_LOADER_TYPE_RECORDS(X) \
  X(LoaderType, "LoaderType")
PELLUX_LOADER_TYPE_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
