/*
 * Writes numbers through one template, so both precisions share the same special cases, and reads
 * them through the base parsers, followed by finiteness or range checks where needed. The float
 * overloads stay at 32 bits throughout: widening 42.52f to double first would print its rounding
 * error as extra digits.
 */
#include "udf_model/value_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "base/numeric.h"

namespace udf_model {
namespace {

template <class F>
void append_number_of(std::string& out, F value) {
  // NaN compares unequal to 0, so without this test it would reach the shortest-text call.
  if (std::isnan(value)) {
    out += '0';
    return;
  }
  if (std::isinf(value)) value = std::copysign(std::numeric_limits<F>::max(), value);
  if (value == 0) {  // also negative zero, which has no fraction
    out += '0';
    return;
  }
  // Positional shortest text: an integral value comes out as its exact
  // integer digits, whatever its magnitude.
  base::append_shortest(out, value);
}

template <class F>
std::optional<F> finite(std::optional<F> value) {
  // Folds a parsed infinity or NaN into the same none as unreadable text.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

void append_number(std::string& out, double value) { append_number_of(out, value); }
void append_number(std::string& out, float value) { append_number_of(out, value); }

std::string format_number(double value) {
  std::string out;
  append_number(out, value);
  return out;
}

std::string format_number(float value) {
  std::string out;
  append_number(out, value);
  return out;
}

std::int64_t thousandths(float value) {
  // 0.0004 becomes 0.4 and rounds to 0; -0.0016 becomes -1.6 and rounds to -2.
  return base::saturate_cast<std::int64_t>(std::round(value * 1000.0f));
}

std::optional<double> parse_page_length(std::string_view text) {
  return finite(base::parse_f64(text));
}

std::optional<float> parse_length(std::string_view text) { return finite(base::parse_f32(text)); }

std::optional<Offset> parse_offset(std::string_view text) { return base::parse_int<Offset>(text); }

std::optional<std::uint8_t> parse_small_code(std::string_view text) {
  return base::parse_int<std::uint8_t>(text);
}

std::optional<std::uint16_t> parse_column_count(std::string_view text) {
  return base::parse_int<std::uint16_t>(text);
}

std::optional<std::uint8_t> parse_alignment(std::string_view text) {
  const auto value = base::parse_int<std::int64_t>(text);
  if (!value) return std::nullopt;
  // The range is tested before narrowing: cast first, 257 would wrap to 1 and read as centred.
  return *value >= 0 && *value <= 3 ? static_cast<std::uint8_t>(*value) : std::uint8_t{0};
}

}  // namespace udf_model
