// Numbers as text, independent of the process locale (a Turkish locale writes
// a decimal comma) and identical on both targets.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The shortest decimal text that reads back to the same value, in positional
// notation, never with an exponent: 20.0 gives "20", 42.52 gives "42.52", 1e20
// gives "100000000000000000000". Negative zero gives "-0"; non-finite values
// give "inf", "-inf" or "nan". The float overload is shortest for a float, so
// 42.52f gives "42.52".
std::string format_shortest(double value);
std::string format_shortest(float value);

// Appends the same text to `out`.
void append_shortest(std::string& out, double value);
void append_shortest(std::string& out, float value);

// `value` with exactly `decimals` digits after the point (no point for 0
// decimals), rounded from the value's exact binary form to the nearest, an
// exact tie to the even digit: 2.5 gives "2", 3.5 "4", 0.25 with one decimal
// "0.2" (0.35 is stored a little below and gives "0.3"), 50 with one decimal
// "50.0". A result of zero has no sign. `decimals` is clamped to 0..9;
// non-finite values give "inf", "-inf" or "nan". Column weights, widths and
// one-decimal sizes are written with it: never truncated by an integer cast.
std::string format_fixed(double value, int decimals);
void append_fixed(std::string& out, double value, int decimals);

// The decimal text of an integer. (std::to_string would do, but in the engine
// module it pulls the C library's printf in.)
template <std::integral Int>
void append_decimal(std::string& out, Int value) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}
template <std::integral Int>
std::string decimal(Int value) {
  std::string out;
  append_decimal(out, value);
  return out;
}

// Reads a decimal floating-point number, correctly rounded. Accepts an
// optional sign, then "inf", "infinity" or "nan" (any case), or digits with an
// optional fraction ("5", "5.", ".5", "5.25") and an optional exponent
// ("e-3", "E+10"). No surrounding white space; anything else gives none.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);

// Reads a decimal integer: an optional "+" (or "-" for signed types) and at
// least one digit, nothing else. Values outside the type's range give none.
template <std::integral Int>
std::optional<Int> parse_int(std::string_view text) {
  bool negative = false;
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    if (negative && !std::is_signed_v<Int>) return std::nullopt;
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulate toward the sign so that the most negative value is reachable.
  Int value = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch < '0' || ch > '9') return std::nullopt;
    const Int digit = static_cast<Int>(ch - '0');
    if (negative) {
      if (value < (std::numeric_limits<Int>::min() + digit) / 10) return std::nullopt;
      value = static_cast<Int>(value * 10 - digit);
    } else {
      if (value > (std::numeric_limits<Int>::max() - digit) / 10) return std::nullopt;
      value = static_cast<Int>(value * 10 + digit);
    }
  }
  return value;
}

}  // namespace base
