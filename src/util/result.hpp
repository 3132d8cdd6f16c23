#pragma once
// Every fallible operation returns a Result: a value, or an error for the player. The error has
// a text (what the player reads) and a kind (what callers branch on; never compare texts).
#include <string>
#include <utility>
#include <variant>

namespace pellux {

enum class ErrorKind {
  Other,      // anything not worth a branch of its own
  Invalid,    // bad input: an argument, a document, a path that would leave its root
  NotFound,   // the thing asked for does not exist
  Io,         // the file system refused or failed
  Network,    // a transfer failed or a service answered with an error
  Cancelled,  // the player or the shutdown stopped it
  Locked,     // it exists but stays locked (a keyring the desktop did not unlock)
};

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::Other;
};

inline Error fail(std::string text) { return Error{std::move(text), ErrorKind::Other}; }
inline Error fail(ErrorKind kind, std::string text) { return Error{std::move(text), kind}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  ErrorKind kind() const { return std::get<1>(v_).kind; }
  const Error& error_value() const { return std::get<1>(v_); }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.text; }
  ErrorKind kind() const { return error_.kind; }
  const Error& error_value() const { return error_; }
  Error take_error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace pellux

#define PELLUX_CONCAT_INNER(a, b) a##b
#define PELLUX_CONCAT(a, b) PELLUX_CONCAT_INNER(a, b)

// PELLUX_TRY(auto x, expr): evaluates expr (a Result); on failure returns its error from the
// enclosing function (kind and text kept), else binds the value to the declaration.
#define PELLUX_TRY(decl, expr) PELLUX_TRY_IMPL(PELLUX_CONCAT(pellux_try_, __LINE__), decl, expr)
#define PELLUX_TRY_IMPL(tmp, decl, expr)               \
  auto tmp = (expr);                                   \
  if (!tmp) return std::move(tmp).take_error();        \
  decl = std::move(tmp).value()

// PELLUX_CHECK(expr): evaluates expr (a Result or Status); on failure returns its error.
#define PELLUX_CHECK(expr)                                                  \
  do {                                                                      \
    auto pellux_check_result = (expr);                                      \
    if (!pellux_check_result) return std::move(pellux_check_result).take_error(); \
  } while (0)
