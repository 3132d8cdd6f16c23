#pragma once
// Loose reading of Mojang's and the loaders' documents: a member that is missing, or of another
// kind than the one asked for, counts as absent.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pellux::minecraft::detail {

// The member `key` of `value`, or null when `value` is no object or has no such member.
inline const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

inline const std::string* text_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* m = member(value, key);
  return m != nullptr && m->is_string() ? &m->get_ref<const std::string&>() : nullptr;
}

inline const nlohmann::json* array_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* m = member(value, key);
  return m != nullptr && m->is_array() ? m : nullptr;
}

}  // namespace pellux::minecraft::detail
