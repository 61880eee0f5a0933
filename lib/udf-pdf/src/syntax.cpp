/*
 * Turns single values into PDF text by appending to the caller's string. Nothing here adds space
 * between tokens, so callers separate them, and no function reports an error: awkward input is
 * dropped, clamped or escaped instead.
 */
#include "udf_pdf/syntax.h"

#include <cmath>
#include <limits>

#include "base/number_text.h"

namespace udf_pdf {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The largest integer every reader must take as an integer; whole numbers
// beyond it (either sign) are written as reals. A double, since the nearest
// float is 2^31, one past it.
constexpr double kIntegerLimit = 2147483647.0;

void append_hex_byte(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

// Delimiters, '#', space, control bytes and bytes above 0x7E must be escaped in a name: "A B"
// becomes /A#20B.
bool is_regular_name_byte(std::uint8_t byte) {
  if (byte < 0x21 || byte > 0x7E) return false;
  switch (byte) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%': case '#':
      return false;
    default:
      return true;
  }
}

}  // namespace

void append_number(std::string& out, float value) {
  // The comparison also catches -0.0, so "-0" is not written.
  if (std::isnan(value) || value == 0.0f) {
    out += '0';
    return;
  }
  // PDF has no infinity; the largest float takes its place and then goes through the whole-number
  // branch below.
  if (std::isinf(value)) value = value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  if (std::trunc(value) == value) {
    // Compared as double: 2^31 as a float is above the limit and becomes a real, while 2147483520,
    // the float just below, stays an integer.
    if (std::fabs(static_cast<double>(value)) <= kIntegerLimit) {
      append_integer(out, static_cast<std::int64_t>(value));
    } else {
      base::append_shortest(out, value);
      out += ".0";
    }
    return;
  }
  base::append_shortest(out, value);
}

void append_integer(std::string& out, std::int64_t value) { base::append_decimal(out, value); }

void append_name(std::string& out, std::string_view name) {
  out += '/';
  for (const char ch : name) {
    const auto byte = static_cast<std::uint8_t>(ch);
    // A PDF name cannot hold a zero byte, even escaped, so it is left out.
    if (byte == 0) continue;
    if (is_regular_name_byte(byte)) {
      out += ch;
    } else {
      out += '#';
      append_hex_byte(out, byte);
    }
  }
}

void append_literal_string(std::string& out, ByteSpan bytes) {
  out += '(';
  for (const std::uint8_t byte : bytes) {
    switch (byte) {
      case '\\': out += "\\\\"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      // Readers take a bare carriage return inside a literal string as a line feed, so it has to
      // be escaped to survive.
      case '\r': out += "\\r"; break;
      default: out += static_cast<char>(byte);
    }
  }
  out += ')';
}

void append_literal_string(std::string& out, std::string_view bytes) {
  append_literal_string(out, ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void append_hex_string(std::string& out, ByteSpan bytes) {
  out += '<';
  for (const std::uint8_t byte : bytes) append_hex_byte(out, byte);
  out += '>';
}

}  // namespace udf_pdf
