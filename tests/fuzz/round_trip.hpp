#pragma once
// Write-then-read of a record: what a reader accepts writes to text that reads back to the same
// writing.
#include <string_view>

#include "fuzz_support.hpp"
#include "records/codec.hpp"

namespace pellux::fuzz {

template <class T>
void require_round_trip(const T& value, const char* property) {
  const std::string compact = records::to_compact(value);
  auto again = records::from_text<T>(compact);
  require(again.ok() && records::to_compact(*again) == compact, property);
}

// Reads `text` as T; when it reads, checks the round trip and hands the value back.
template <class T>
std::optional<T> read_checked(std::string_view text, const char* property) {
  auto value = records::from_text<T>(text);
  if (!value) return std::nullopt;
  require_round_trip(*value, property);
  return std::move(*value);
}

}  // namespace pellux::fuzz
