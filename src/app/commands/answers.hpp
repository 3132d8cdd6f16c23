#pragma once
// What command bodies answer: a body's result written with the record writer, a boolean, or the
// text of a command whose body is not built yet.
#include <string>

#include "app/command.hpp"
#include "records/codec.hpp"

namespace pellux::app {

inline constexpr const char* kNotYetText = "Fonction pas encore disponible.";

// The answer of a command whose body belongs to a part of the launcher not built yet.
inline Answer not_yet_available() { return pellux::fail(kNotYetText); }

inline std::string bool_json(bool value) { return value ? "true" : "false"; }

// Turns a body's result into the command's answer with the record writer.
template <class T>
Answer answer_record(Result<T> result) {
  if (!result) return std::move(result).take_error();
  return records::to_compact(*result);
}

}  // namespace pellux::app
