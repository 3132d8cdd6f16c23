/*
 * Maps LoaderType to and from its lower-case JSON text and its debug name through one five-row
 * table, and supplies the type's codec. The text reader accepts a string token or a one-key object
 * whose value is null, and it checks each byte as it is read, so a failure carries the reader's
 * position. The tree reader accepts the same two shapes from a parsed value. Writing always gives
 * the string form.
 */
#include "records/loader_type.hpp"

#include <array>

namespace pellux::records {

namespace {

struct LoaderName {
  LoaderType value;
  std::string_view json;
  std::string_view debug;
};

// Every lookup scans these rows in order, so each json text and each debug text must stay unique
// for the reverse lookup to stay exact.
constexpr std::array<LoaderName, 5> kLoaders{{
    {LoaderType::Vanilla, "vanilla", "Vanilla"},
    {LoaderType::Fabric, "fabric", "Fabric"},
    {LoaderType::Forge, "forge", "Forge"},
    {LoaderType::NeoForge, "neoforge", "Neoforge"},
    {LoaderType::Quilt, "quilt", "Quilt"},
}};

constexpr std::string_view kExpected = "one of `vanilla`, `fabric`, `forge`, `neoforge`, `quilt`";

LoaderType variant_or_throw(std::string_view name) {
  if (auto loader = loader_type_from_json_text(name)) return *loader;
  detail::throw_unknown_variant(name, kExpected);
}

// The name: a string token; the failure is placed after it.
LoaderType read_variant(detail::TextReader& r) {
  // read_string has already taken the string when variant_or_throw fails, so guard stamps the
  // place just after the name.
  char c = detail::value_start(r);
  return r.guard([&]() -> LoaderType {
    if (c == '"') return variant_or_throw(r.read_string());
    r.fail_invalid_type("variant identifier");
  });
}

}  // namespace

std::string_view loader_type_json_text(LoaderType loader) {
  for (const auto& l : kLoaders)
    if (l.value == loader) return l.json;
  // Only a value outside the five enumerators can reach this fallback.
  return "vanilla";
}

std::string_view loader_type_debug_name(LoaderType loader) {
  for (const auto& l : kLoaders)
    if (l.value == loader) return l.debug;
  return "Vanilla";
}

std::optional<LoaderType> loader_type_from_json_text(std::string_view text) {
  // The comparison is exact byte for byte: "Fabric" or "fabric " gives nullopt.
  for (const auto& l : kLoaders)
    if (l.json == text) return l.value;
  return std::nullopt;
}

Result<LoaderType> loader_type_variant_visitor(std::string_view text) {
  if (auto loader = loader_type_from_json_text(text)) return *loader;
  return fail("unknown variant `" + std::string(text) + "`, expected " + std::string(kExpected));
}

LoaderType Codec<LoaderType>::read(detail::TextReader& r) {
  char c = detail::value_start(r);
  if (c == '"') return read_variant(r);
  // Any other opening byte, such as a digit or '[', fails at that byte before anything is taken.
  if (c != '{') r.fail_peek("expected value");
  // {"fabric": null}
  r.enter();
  r.eat();
  LoaderType loader = read_variant(r);
  r.object_colon();
  char v = detail::value_start(r);
  // {"fabric": 1} fails as an invalid type, with "unit" as what was wanted.
  r.guard([&] {
    if (v != 'n') r.fail_invalid_type("unit");
    r.read_null();
  });
  r.leave();
  auto end = r.peek_token();
  // Only one key is allowed: the comma in {"fabric":null,"forge":null} fails with "expected
  // value", and the end of the text fails as EOF inside an object.
  if (end && *end == '}') {
    r.eat();
    return loader;
  }
  r.fail_here(end ? "expected value" : "EOF while parsing an object");
}

LoaderType Codec<LoaderType>::read(const nlohmann::json& v) {
  if (v.is_string()) return variant_or_throw(v.get_ref<const std::string&>());
  if (v.is_object()) {
    // The key count is checked before any name, so {} and a two-key object both fail here.
    if (v.size() != 1) detail::throw_invalid_value("map", "map with a single key");
    auto it = v.begin();
    LoaderType loader = variant_or_throw(it.key());
    if (!it.value().is_null()) detail::throw_invalid_type(detail::describe_tree(it.value()), "unit");
    return loader;
  }
  detail::throw_invalid_type(detail::describe_tree(v), "string or map");
}

void Codec<LoaderType>::write(LoaderType value, detail::Writer& w) { w.string(loader_type_json_text(value)); }

}  // namespace pellux::records
