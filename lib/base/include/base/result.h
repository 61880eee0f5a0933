// Errors are values: a fallible operation returns Result<T, E>, holding either
// the value or the error. E defaults to the Turkish message text that callers
// show unchanged ("zip girdi okunamadı: " followed by the cause).
//
//   base::Result<Archive> open(std::span<const uint8_t> bytes);
//   auto archive = TRY(open(bytes));          // passes the error up
//   return base::Err{"zip okunamadı: " + why};  // fails
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/panic.h"

namespace base {

// The error side of a Result, kept apart so that a Result<std::string> can
// still be built from either side without ambiguity.
template <class E>
struct Err {
  E value;
};
Err(const char*) -> Err<std::string>;
template <class E>
Err(E) -> Err<E>;

struct Unit {};

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  template <class U = T>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, Result>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}

  template <class F>
    requires std::is_constructible_v<E, F&&>
  Result(Err<F> error) : state_(std::in_place_index<1>, std::move(error.value)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return *checked_value(); }
  const T& value() const& { return *checked_value(); }
  T&& value() && { return std::move(*checked_value()); }

  T* operator->() { return checked_value(); }
  const T* operator->() const { return checked_value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const& { return *checked_error(); }
  E&& error() && { return std::move(*checked_error()); }

  template <class U>
  T value_or(U&& fallback) && {
    return ok() ? std::move(*std::get_if<0>(&state_)) : T(std::forward<U>(fallback));
  }

 private:
  T* checked_value() { return const_cast<T*>(std::as_const(*this).checked_value()); }
  const T* checked_value() const {
    const T* v = std::get_if<0>(&state_);
    if (v == nullptr) panic("Result: değer yerine hata okundu");
    return v;
  }
  E* checked_error() { return const_cast<E*>(std::as_const(*this).checked_error()); }
  const E* checked_error() const {
    const E* e = std::get_if<1>(&state_);
    if (e == nullptr) panic("Result: hata yerine değer okundu");
    return e;
  }

  std::variant<T, E> state_;
};

// A fallible operation without a value.
template <class E = std::string>
using Status = Result<Unit, E>;

inline constexpr Unit ok_status{};

}  // namespace base

// Evaluates a Result expression; on error returns the error from the enclosing
// function (which must return a Result whose error type accepts it), otherwise
// yields the value. Uses a statement expression (GCC and Clang).
#define TRY(expr)                                                   \
  ({                                                                \
    auto&& tavrin_try_result_ = (expr);                             \
    if (!tavrin_try_result_.ok())                                   \
      return ::base::Err{std::move(tavrin_try_result_).error()};    \
    std::move(tavrin_try_result_).value();                          \
  })
