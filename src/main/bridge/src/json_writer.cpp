/*
 * Turns single values into JSON text, appended to a string the caller owns. Numbers are first
 * formatted into a small stack buffer by the put functions, which return the new end and write no
 * terminator. Strings are copied in runs, with escapes and UTF-8 checks only where a byte asks for
 * them.
 */
#include "bridge/json_writer.h"

#include <charconv>
#include <cmath>

#include "base/utf8.h"

namespace tavrin_app::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes from 0x80 up stop a run too, not to be escaped but to be checked as UTF-8.
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

void append_escaped_ascii(std::string& out, char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  // Where char is signed, a direct comparison would take bytes above 0x7F for control characters.
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20) {
    out += "\\u00";
    out += kHex[u >> 4];
    out += kHex[u & 0xf];
  } else {
    out += c;
  }
}

}  // namespace

// Needs 20 free bytes at `at`: the largest value, 18446744073709551615, has exactly 20 digits.
char* put_u64(char* at, std::uint64_t value) { return std::to_chars(at, at + 20, value).ptr; }

// Here too 20 bytes suffice: a sign and at most 19 digits.
char* put_s64(char* at, std::int64_t value) { return std::to_chars(at, at + 20, value).ptr; }

// Writes 12 as "12.0", 0.5 as "0.5", and NaN or an infinity as "null", since JSON has no such
// numbers. The buffer of 24 bytes used by append_f32 leaves room for the two added characters.
char* put_f32(char* at, float value) {
  if (!std::isfinite(value)) {
    for (const char c : std::string_view("null")) *at++ = c;
    return at;
  }
  // The shortest form of a float is at most 15 characters ("-1.1754944e-38").
  char* end = std::to_chars(at, at + 22, value).ptr;
  // "12" would read back as an integer; "1e+20" already reads as a number
  // with an exponent and stays as it is.
  for (const char* p = at; p != end; ++p) {
    if (*p == '.' || *p == 'e') return end;
  }
  *end++ = '.';
  *end++ = '0';
  return end;
}

void append_null(std::string& out) { out.append("null", 4); }

void append_bool(std::string& out, bool value) {
  if (value) {
    out.append("true", 4);
  } else {
    out.append("false", 5);
  }
}

void append_u64(std::string& out, std::uint64_t value) {
  char buf[24];
  out.append(buf, static_cast<std::size_t>(put_u64(buf, value) - buf));
}

void append_s64(std::string& out, std::int64_t value) {
  char buf[24];
  out.append(buf, static_cast<std::size_t>(put_s64(buf, value) - buf));
}

void append_f32(std::string& out, float value) {
  char buf[24];
  out.append(buf, static_cast<std::size_t>(put_f32(buf, value) - buf));
}

void append_string(std::string& out, std::string_view value) {
  out += '"';
  std::size_t pos = 0;
  while (pos < value.size()) {
    // Copy the longest run that needs nothing done in one step.
    std::size_t run = pos;
    while (run < value.size() && !needs_escape(static_cast<unsigned char>(value[run]))) ++run;
    out.append(value.data() + pos, run - pos);
    pos = run;
    if (pos == value.size()) break;
    const auto c = static_cast<unsigned char>(value[pos]);
    if (c < 0x80) {
      append_escaped_ascii(out, value[pos]);
      ++pos;
      continue;
    }
    // A multi-byte sequence: kept when valid, U+FFFD when not.
    const std::size_t start = pos;
    // Moves `pos` past the sequence, which is what carries the loop forward here.
    const char32_t scalar = base::next_scalar(value, pos);
    // U+FFFD alone does not prove a fault, as the text may contain that character itself; its
    // three bytes tell the two apart.
    if (scalar == base::kReplacementChar && value.substr(start, pos - start) != "\xEF\xBF\xBD") {
      base::append_utf8(out, base::kReplacementChar);
    } else {
      out.append(value.data() + start, pos - start);
    }
  }
  out += '"';
}

}  // namespace tavrin_app::json
