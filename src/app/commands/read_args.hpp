#pragma once
// Reading a command's arguments, in order, each by its key. The first one that is missing or of
// the wrong type ends the command with the argument-error text; later ones are not read.
#include <utility>

#include "app/command.hpp"
#include "records/args.hpp"
#include "records/codec.hpp"

// Declares `var` of type `type` from the call's argument `key`, or returns the argument error.
#define PELLUX_ARG(type, var, key)                                              \
  auto var##_read = ::pellux::records::arg<type>(call.args, call.name, key);   \
  if (!var##_read) return ::pellux::fail(var##_read.error());                   \
  [[maybe_unused]] type var = std::move(*var##_read)

namespace pellux::app {

inline constexpr const char* kNotYetText = "Fonction pas encore disponible.";

// The answer of a command whose body belongs to a part of the launcher not built yet.
inline Answer not_yet_available() { return pellux::fail(kNotYetText); }

inline std::string bool_json(bool value) { return value ? "true" : "false"; }

// Turns a body's result into the command's answer with the record writer.
template <class T>
Answer answer_record(Result<T> result) {
  if (!result) return pellux::fail(result.error());
  return records::to_compact(*result);
}

}  // namespace pellux::app
