#pragma once
// Command arguments: one value taken by key from the argument object the page sent, read with the
// value-tree reader. Failures are the window shell's texts:
//   missing key:  "command {cmd} missing required key {key}"
//   any failure:  "invalid args `{key}` for command `{cmd}`: {failure text}"
// For std::optional<T> a missing key and null both give nothing.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"
#include "util/result.hpp"

namespace pellux::records {

std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view failure);

namespace detail {
// The value under `key`, or nullptr when `args` holds no such key (or is no object).
const nlohmann::json* find_arg(const nlohmann::json& args, std::string_view key);
}  // namespace detail

template <class T>
Result<T> arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
  const nlohmann::json* value = detail::find_arg(args, key);
  if constexpr (detail::is_optional<T>::value) {
    if (value == nullptr || value->is_null()) return T{};
  } else {
    if (value == nullptr) return fail(invalid_args_text(command, key, missing_key_text(command, key)));
  }
  Result<T> read = from_tree<T>(*value);
  if (!read) return fail(invalid_args_text(command, key, read.error()));
  return read;
}

}  // namespace pellux::records
