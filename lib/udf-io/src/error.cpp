/*
 * Turns an error into readable text: the name of its kind, then the message in quotes and brackets
 * with special characters escaped, as in Xml("a\nb").
 */
#include "udf_io/error.h"

#include "base/utf8.h"

namespace udf_io {

std::string_view kind_name(UdfError::Kind kind) {
  switch (kind) {
    case UdfError::Kind::Container: return "Container";
    case UdfError::Kind::Xml: return "Xml";
    case UdfError::Kind::UnsupportedFormat: return "UnsupportedFormat";
  }
  // Reached only by a value outside the enumerators.
  return "Container";
}

std::string UdfError::debug() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(kind_name(kind));
  out += "(\"";
  // The loop has no step of its own: next_scalar moves pos past the character it returns.
  for (std::size_t pos = 0; pos < message.size();) {
    const std::size_t begin = pos;
    const char32_t c = base::next_scalar(message, pos);
    switch (c) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      out += "\\u{";
      if (c >= 0x10) out += kHex[c >> 4];
      out += kHex[c & 0xF];
      out += '}';
    } else {
      // Invalid bytes come out as U+FFFD, as a lenient decoder shows them.
      if (c == base::kReplacementChar) base::append_utf8(out, c);
      else out.append(message, begin, pos - begin);
    }
  }
  out += "\")";
  return out;
}

}  // namespace udf_io
