/*
 * Escapes text for output, either as a strict JSON string or as a shortened single-line excerpt.
 * The JSON form refuses invalid UTF-8, while the excerpt shows the bad bytes in hex, so it can
 * take arbitrary input.
 */
#include "json_text.h"

#include "base/utf8.h"

namespace agent_core::detail {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_hex_byte(std::string& out, const char* prefix, unsigned char byte) {
  out += prefix;
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

bool append_json_string(std::string& out, std::string_view text) {
  // Checked before anything is appended, which keeps out unchanged on failure.
  if (!base::is_valid_utf8(text)) return false;
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          append_hex_byte(out, "\\u00", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return true;
}

std::string excerpt(std::string_view text, std::size_t max_chars) {
  std::string out;
  std::size_t pos = 0;
  std::size_t chars = 0;
  while (pos < text.size()) {
    // Tested before decoding the next character, so a limit of 3 leaves "abc" unmarked and turns
    // "abcd" into "abc…". Input characters are counted, so escapes can make the result longer.
    if (chars == max_chars) {
      out += "…";
      break;
    }
    const std::size_t start = pos;
    const char32_t c = base::next_scalar(text, pos);
    ++chars;
    // The decoder also returns the replacement character for bad bytes; a genuine one is told
    // apart by its own three bytes and kept.
    const bool invalid = c == base::kReplacementChar && text.substr(start, pos - start) != "\xEF\xBF\xBD";
    if (invalid) {
      for (std::size_t i = start; i < pos; ++i) append_hex_byte(out, "\\x", static_cast<unsigned char>(text[i]));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) {
      if (c < 0x100) {
        append_hex_byte(out, "\\x", static_cast<unsigned char>(c));
      } else {
        out += c == 0x2028 ? "\\u2028" : "\\u2029";
      }
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace agent_core::detail
