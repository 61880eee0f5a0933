// Conversions that cannot invoke undefined behaviour. Numbers come from files:
// a plain cast of an out-of-range or NaN float to an integer is undefined in
// C++, so every such conversion saturates instead.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <type_traits>

namespace base {

// Float to integer: truncates toward zero, clamps to the integer's range, NaN
// gives zero.
template <std::integral Int, std::floating_point F>
constexpr Int saturate_cast(F value) {
  if (value != value) return 0;
  // The bounds as floating-point values: min is a power of two (exact); the
  // first value past max is 2^digits (exact), so comparisons are exact too.
  constexpr F lo = static_cast<F>(std::numeric_limits<Int>::min());
  constexpr F hi_excl = static_cast<F>(std::numeric_limits<Int>::max() / 2 + 1) * F(2);
  if (value <= lo) return std::numeric_limits<Int>::min();
  if (value >= hi_excl) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// Integer to integer: clamps to the target's range.
template <std::integral To, std::integral From>
constexpr To saturate_cast(From value) {
  if constexpr (std::is_signed_v<From> && !std::is_signed_v<To>) {
    if (value < 0) return 0;
  }
  if constexpr (std::is_signed_v<From> == std::is_signed_v<To>) {
    if constexpr (std::is_signed_v<To>) {
      if (value < std::numeric_limits<To>::min()) return std::numeric_limits<To>::min();
    }
    if (value > std::numeric_limits<To>::max()) return std::numeric_limits<To>::max();
  } else if constexpr (std::is_signed_v<To>) {
    // unsigned -> signed
    if (value > static_cast<std::make_unsigned_t<To>>(std::numeric_limits<To>::max()))
      return std::numeric_limits<To>::max();
  } else {
    // signed (non-negative here) -> unsigned
    if (static_cast<std::make_unsigned_t<From>>(value) > std::numeric_limits<To>::max())
      return std::numeric_limits<To>::max();
  }
  return static_cast<To>(value);
}

// 64-bit float to 32-bit float without leaving the finite range: values
// beyond it become the largest finite float of their sign, NaN stays NaN.
inline float narrow_to_f32(double value) {
  constexpr double max = std::numeric_limits<float>::max();
  if (value > max) return std::numeric_limits<float>::max();
  if (value < -max) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

// A finite value, or `fallback` for NaN and infinities.
template <std::floating_point F>
constexpr F finite_or(F value, F fallback) {
  return std::isfinite(value) ? value : fallback;
}

// min(max(v, lo), hi): unlike std::clamp it has no precondition, so a lower
// bound above the upper one yields the upper one instead of undefined
// behaviour.
template <class T>
constexpr T clamp_loose(T value, T lo, T hi) {
  T v = value < lo ? lo : value;
  return hi < v ? hi : v;
}

}  // namespace base
