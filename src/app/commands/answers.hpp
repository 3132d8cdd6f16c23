#pragma once
// What command bodies answer: their declared result, written with the record writer, or the text
// of a command whose body is not built yet.
#include <string>
#include <utility>

#include "app/command.hpp"
#include "records/codec.hpp"
#include "records/written.hpp"

namespace pellux::app {

inline constexpr const char* kNotYetText = "Fonction pas encore disponible.";

// The answer of a command whose body belongs to a part of the launcher not built yet.
inline Answer not_yet_available() { return pellux::fail(kNotYetText); }

// Turns a body's result into the command's answer with the record writer.
template <class T>
Answer answer_record(Result<T> result) {
  if (!result) return std::move(result).take_error();
  return records::to_compact(*result);
}

// A result already written: its text is the answer, not copied.
template <class T>
Answer answer_record(Result<records::Written<T>> result) {
  if (!result) return std::move(result).take_error();
  return std::move(result->compact);
}

// The answer handle of an asynchronous body: it takes only the command's declared result. Copies
// share the one answer, as Reply's do.
template <class R>
class ReplyWith {
 public:
  explicit ReplyWith(Reply reply) : reply_(std::move(reply)) {}

  void operator()(Result<R> result) const { reply_(answer_record(std::move(result))); }
  bool answered() const { return reply_.answered(); }

 private:
  Reply reply_;
};

}  // namespace pellux::app
