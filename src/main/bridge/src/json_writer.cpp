#include "bridge/json_writer.h"

#include <charconv>
#include <cmath>

#include "base/utf8.h"

namespace tavrin_app::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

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

void append_null(std::string& out) { out += "null"; }

void append_bool(std::string& out, bool value) {
  if (value) {
    out.append("true", 4);
  } else {
    out.append("false", 5);
  }
}

void append_u64(std::string& out, std::uint64_t value) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void append_s64(std::string& out, std::int64_t value) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void append_f32(std::string& out, float value) {
  if (!std::isfinite(value)) {
    append_null(out);
    return;
  }
  char buf[32];
  char* end = std::to_chars(buf, buf + sizeof buf - 2, value).ptr;
  // "12" would read back as an integer; "1e+20" already reads as a number
  // with an exponent and stays as it is.
  bool whole = true;
  for (const char* p = buf; p != end; ++p) {
    if (*p == '.' || *p == 'e') whole = false;
  }
  if (whole) {
    *end++ = '.';
    *end++ = '0';
  }
  out.append(buf, static_cast<std::size_t>(end - buf));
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
    const char32_t scalar = base::next_scalar(value, pos);
    if (scalar == base::kReplacementChar && value.substr(start, pos - start) != "\xEF\xBF\xBD") {
      base::append_utf8(out, base::kReplacementChar);
    } else {
      out.append(value.data() + start, pos - start);
    }
  }
  out += '"';
}

}  // namespace tavrin_app::json
