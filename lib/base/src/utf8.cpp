/*
 * Decodes and encodes UTF-8 one scalar value at a time. Decoding, counting and validation share
 * next_scalar(), which moves the position forward by at least one byte even on bad input, so their
 * loops end. Encoding goes through append_utf8(), which replaces values that have no UTF-8 form,
 * so the text it appends is valid.
 */
#include "base/utf8.h"

namespace base {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

char32_t next_scalar(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  // Lead byte: number of continuation bytes and the allowed range of the first
  // continuation byte, which rules out overlong forms, surrogates and values
  // above U+10FFFF at the earliest byte (the maximal-subpart rule).
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t c;
  // 0xC0 and 0xC1 could only begin overlong forms. They end up in the last branch together with
  // stray continuation bytes and 0xF5 and above, each replaced on its own.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    // E0 80 would begin a value below U+0800, and ED A0 a surrogate, so both are refused at the
    // second byte.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return kReplacementChar;
  }
  std::size_t i = pos + 1;
  for (std::size_t k = 0; k < need; ++k, ++i) {
    if (i >= text.size()) {
      pos = i;
      return kReplacementChar;
    }
    const auto b = static_cast<unsigned char>(text[i]);
    const bool in_range = k == 0 ? (b >= lo && b <= hi) : is_continuation(b);
    if (!in_range) {
      // The offending byte is not consumed, because it may start a character of its own: E2 82 41
      // decodes to U+FFFD followed by 'A'.
      pos = i;
      return kReplacementChar;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  pos = i;
  return c;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // A scalar value takes at least one byte, so the byte count is an upper bound and the loop does
  // not reallocate.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(next_scalar(text, pos));
  return out;
}

std::size_t utf8_scalar_count(std::string_view text) {
  std::size_t count = 0, pos = 0;
  while (pos < text.size()) {
    // A shortcut for ASCII that skips the call; next_scalar() would advance by one byte just the
    // same.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else {
      next_scalar(text, pos);
    }
    ++count;
  }
  return count;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t c = next_scalar(text, pos);
    // U+FFFD is also what invalid bytes decode to; only its own encoding is valid.
    if (c == kReplacementChar && text.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  // Replacing first leaves only encodable values for the branches below.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementChar;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC is written as E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  // A lower bound only, exact for pure ASCII; longer forms make the string grow.
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace base
