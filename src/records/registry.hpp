/*
 * Declares a registry of record converters, keyed by name. registry_entry instantiates four
 * function pointers for each record type. Each pointer reads a record from JSON text or from a
 * parsed tree and writes it back out, either compact or pretty. When the read fails, its error
 * goes back as the Result's error and nothing is written.
 */
#pragma once
// Every record by name, so one tool can read and write any of them (tests/tools/pellux-records).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"
#include "util/result.hpp"

namespace pellux::records {

struct RegistryEntry {
  std::string_view name;
  Result<std::string> (*text_to_compact)(std::string_view text);
  Result<std::string> (*text_to_pretty)(std::string_view text);
  Result<std::string> (*tree_to_compact)(const nlohmann::json& tree);
  Result<std::string> (*tree_to_pretty)(const nlohmann::json& tree);
};

namespace detail {
template <class T, bool Pretty>
Result<std::string> text_to(std::string_view text) {
  auto value = from_text<T>(text);
  // The read's error is passed on unchanged, and writing runs only on a value that was read whole.
  if (!value) return std::move(value).take_error();
  return Pretty ? to_pretty(*value) : to_compact(*value);
}
template <class T, bool Pretty>
Result<std::string> tree_to(const nlohmann::json& tree) {
  auto value = from_tree<T>(tree);
  if (!value) return std::move(value).take_error();
  return Pretty ? to_pretty(*value) : to_compact(*value);
}
}  // namespace detail

template <class T>
constexpr RegistryEntry registry_entry(std::string_view name) {
  return RegistryEntry{name, &detail::text_to<T, false>, &detail::text_to<T, true>,
                       &detail::tree_to<T, false>, &detail::tree_to<T, true>};
}

const std::vector<RegistryEntry>& registry();
// nullptr for an unknown name.
const RegistryEntry* find_registry_entry(std::string_view name);

}  // namespace pellux::records
