/*
 * Classifies the bytes of XML for the reader: where a name ends, where UTF-8 breaks and what a
 * reference stands for. Names made of ASCII go through a table of class bits, while other
 * characters are decoded and compared with ranges. parse_reference uses name_end for named
 * entities and its own digit loop for numeric ones. The functions keep no state and report failure
 * through their results.
 */
#include "scan.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace xml::scan {
namespace {

// Bits, so that one table entry can hold both: letters, '_' and ':' have the two, while digits,
// '-' and '.' have only kNameChar and cannot begin a name.
enum : std::uint8_t { kNameStart = 1, kNameChar = 2 };

constexpr std::array<std::uint8_t, 128> make_ascii_classes() {
  std::array<std::uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kNameStart | kNameChar;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kNameStart | kNameChar;
  t['_'] = t[':'] = kNameStart | kNameChar;
  for (int c = '0'; c <= '9'; ++c) t[c] = kNameChar;
  t['-'] = t['.'] = kNameChar;
  return t;
}
constexpr auto kAscii = make_ascii_classes();

// The name classes of XML 1.0 (fifth edition) above ASCII.
bool is_name_start(char32_t c) {
  // The gaps are deliberate exclusions, among them U+00D7, U+00F7 and U+037E.
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
bool is_name_char(char32_t c) {
  return is_name_start(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool is_xml_char_reference(char32_t c) {
  // Control characters are accepted by number as they are raw; only what
  // no text can hold is refused.
  return c != 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

std::size_t name_end(std::string_view text, std::size_t pos, bool check_utf8) {
  std::size_t p = pos;
  while (p < text.size()) {
    const auto b = static_cast<unsigned char>(text[p]);
    const bool first = p == pos;
    if (b < 0x80) {
      if ((kAscii[b] & (first ? kNameStart : kNameChar)) == 0) break;
      ++p;
      // The rest of an ASCII stretch, which is nearly every name, without
      // the tests the loop makes for the first and other characters.
      while (p < text.size()) {
        const auto c = static_cast<unsigned char>(text[p]);
        if (c >= 0x80 || (kAscii[c] & kNameChar) == 0) break;
        ++p;
      }
      continue;
    }
    std::size_t next = p;
    const char32_t c = base::next_scalar(text, next);
    // next_scalar gives U+FFFD for broken input, but the text may also hold a real U+FFFD. Only
    // the real one is the three bytes EF BF BD, so the bytes decide.
    const bool invalid = c == base::kReplacementChar && !(next - p == 3 && std::memcmp(text.data() + p, "\xEF\xBF\xBD", 3) == 0);
    // A broken sequence ends the name when `check_utf8` is on; otherwise it is stepped over as
    // part of the name.
    if (invalid ? check_utf8 : !(first ? is_name_start(c) : is_name_char(c))) break;
    p = next;
  }
  return p;
}

std::size_t find_invalid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      // The mask picks the top bit of each byte, which is clear in ASCII, so byte order does not
      // matter. memcpy allows a load from an unaligned address.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t next = i;
    const char32_t c = base::next_scalar(text, next);
    // As in name_end, a U+FFFD really written in the text is valid and is told apart by its bytes.
    if (c == base::kReplacementChar && !(next - i == 3 && s[i] == 0xEF && s[i + 1] == 0xBF && s[i + 2] == 0xBD)) {
      return i;
    }
    i = next;
  }
  return std::string_view::npos;
}

Reference parse_reference(std::string_view text, std::size_t pos) {
  Reference r;
  std::size_t p = pos + 1;
  if (p < text.size() && text[p] == '#') {
    ++p;
    // Only a small 'x' marks hexadecimal; "&#X41;" finds no digits and is malformed.
    const bool hex = p < text.size() && text[p] == 'x';
    if (hex) ++p;
    const std::size_t digits_begin = p;
    std::uint32_t value = 0;
    bool too_large = false;
    while (p < text.size()) {
      const char c = text[p];
      unsigned digit;
      if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
      else break;
      value = value * (hex ? 16 : 10) + digit;
      // Held at 0x110000, so further digits cannot overflow 32 bits and wrap round to a valid
      // number. The digits are still read to the end, so that the length covers the whole
      // reference.
      if (value > 0x10FFFF) {
        too_large = true;
        value = 0x110000;
      }
      ++p;
    }
    if (p == digits_begin || p >= text.size() || text[p] != ';') {
      r.error = ReferenceError::malformed;
      return r;
    }
    // Set before the value is judged, so an error can quote the reference. "&#60;" at offset 0
    // stops with p at 4, giving length 5 and value 60, '<'.
    r.length = p + 1 - pos;
    r.value = value;
    if (too_large || !is_xml_char_reference(value)) r.error = ReferenceError::bad_character;
    return r;
  }
  // Broken UTF-8 ends the name here whatever the reader's options say, so such a reference is
  // malformed.
  const std::size_t end = name_end(text, p, true);
  if (end == p || end >= text.size() || text[end] != ';') {
    r.error = ReferenceError::malformed;
    return r;
  }
  r.length = end + 1 - pos;
  const std::string_view name = text.substr(p, end - p);
  // Case matters: "&LT;" is an unknown entity.
  if (name == "lt") r.value = '<';
  else if (name == "gt") r.value = '>';
  else if (name == "amp") r.value = '&';
  else if (name == "apos") r.value = '\'';
  else if (name == "quot") r.value = '"';
  else r.error = ReferenceError::unknown_entity;
  return r;
}

}  // namespace xml::scan
