#pragma once
// Every fallible operation returns a Result: a value, or an error for the player. The error has
// a text (what the player reads) and a kind (what callers branch on; never compare texts).
#include <cassert>
#include <string>
#include <type_traits>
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

// What a body may answer as a Result<T>'s value: a T (or a class derived from it), or a plain value
// that becomes a T without narrowing, the test std::variant's converting constructor uses. A text
// never becomes `true`, -1 never becomes 4294967295, and no conversion of a class happens unseen.
template <class U, class T>
concept ValueOf =
    std::is_same_v<std::remove_cvref_t<U>, T> || std::is_base_of_v<T, std::remove_cvref_t<U>> ||
    (!std::is_class_v<T> && !std::is_class_v<std::remove_cvref_t<U>> && std::is_convertible_v<U, T> &&
     requires(U&& u) { std::type_identity_t<T[]>{std::forward<U>(u)}; });

template <class T>
class [[nodiscard]] Result {
 public:
  template <class U = T>
    requires ValueOf<U, T>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Reading the side a Result does not hold is a fault of the caller, not of the player's input.
  T& value() & { return std::get<0>(checked_value()); }
  const T& value() const& { return std::get<0>(checked_value()); }
  T&& value() && { return std::get<0>(std::move(checked_value())); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(checked_error()).text; }
  ErrorKind kind() const { return std::get<1>(checked_error()).kind; }
  const Error& error_value() const { return std::get<1>(checked_error()); }
  Error take_error() && { return std::get<1>(std::move(checked_error())); }

 private:
  std::variant<T, Error>& checked_value() {
    assert(ok() && "value() of a failed Result");
    return v_;
  }
  const std::variant<T, Error>& checked_value() const {
    assert(ok() && "value() of a failed Result");
    return v_;
  }
  std::variant<T, Error>& checked_error() {
    assert(!ok() && "error() of a successful Result");
    return v_;
  }
  const std::variant<T, Error>& checked_error() const {
    assert(!ok() && "error() of a successful Result");
    return v_;
  }

  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return checked_error().text; }
  ErrorKind kind() const { return checked_error().kind; }
  const Error& error_value() const { return checked_error(); }
  Error take_error() && { return std::move(checked_error()); }

 private:
  Error& checked_error() {
    assert(failed_ && "error() of a successful Status");
    return error_;
  }
  const Error& checked_error() const {
    assert(failed_ && "error() of a successful Status");
    return error_;
  }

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
