/*
 * Turns raw XML text into plain text and back by copying the stretches between special characters
 * whole and replacing only those characters. Decoding relies on the same parse_reference the
 * reader checks with, and the event and attribute accessors decode on demand.
 */
#include "xml/text.h"

#include <cstring>

#include "base/utf8.h"
#include "scan.h"
#include "xml/reader.h"

namespace xml {

void append_decoded(std::string& out, std::string_view raw) {
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const void* amp = std::memchr(raw.data() + pos, '&', raw.size() - pos);
    const std::size_t next = amp == nullptr ? raw.size() : static_cast<std::size_t>(static_cast<const char*>(amp) - raw.data());
    out.append(raw, pos, next - pos);
    if (next == raw.size()) break;
    const scan::Reference ref = scan::parse_reference(raw, next);
    if (ref.error != scan::ReferenceError::none) {
      // Only the '&' is written and the scan goes on right after it, so "AT&T" comes out as it
      // was.
      out += '&';
      pos = next + 1;
      continue;
    }
    base::append_utf8(out, ref.value);
    // Decoded output is not scanned again: "&amp;lt;" gives "&lt;", not '<'.
    pos = next + ref.length;
  }
}

std::string decode(std::string_view raw) {
  std::string out;
  // Enough for the whole result, as a reference is longer than the UTF-8 it decodes to.
  out.reserve(raw.size());
  append_decoded(out, raw);
  return out;
}

void append_escaped(std::string& out, std::string_view text) {
  // The first byte not yet written. For "a<b", the '<' at 1 writes "a" and "&lt;" and sets this to
  // 2; the last append writes "b".
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* replacement;
    switch (text[i]) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '"': replacement = "&quot;"; break;
      case '\t': replacement = "&#9;"; break;
      case '\n': replacement = "&#10;"; break;
      case '\r': replacement = "&#13;"; break;
      default: continue;
    }
    out.append(text, copied, i - copied);
    out += replacement;
    copied = i + 1;
  }
  out.append(text, copied, text.size() - copied);
}

std::string Attribute::value() const { return decode(raw_value); }

// References have meaning only in text events, so CDATA, comments and the rest are returned as
// written.
std::string Event::text() const { return kind == EventKind::text ? decode(content) : std::string(content); }

}  // namespace xml
