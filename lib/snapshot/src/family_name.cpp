// Lower-casing of family names, so that keys compare without regard to case.
#include <utility>

#include "base/utf8.h"
#include "snapshot/fontset.h"

namespace snapshot::fontset {

namespace {

bool in(char32_t ch, char32_t first, char32_t last) { return ch >= first && ch <= last; }

// Ranges where upper- and lower-case letters alternate: the capital is the
// one with the given parity (0 even, 1 odd) and its small letter follows it.
struct PairedRange {
  char32_t first;
  char32_t last;
  char32_t capital_parity;
};

constexpr PairedRange kPairs[] = {
    {0x0100, 0x012F, 0}, {0x0132, 0x0137, 0}, {0x0139, 0x0148, 1}, {0x014A, 0x0177, 0},
    {0x0179, 0x017E, 1}, {0x0370, 0x0373, 0}, {0x0376, 0x0377, 0}, {0x03D8, 0x03EF, 0},
    {0x03F7, 0x03F8, 1}, {0x03FA, 0x03FB, 0}, {0x0460, 0x0481, 0}, {0x048A, 0x04BF, 0},
    {0x04C1, 0x04CE, 1}, {0x04D0, 0x052F, 0}, {0x1E00, 0x1E95, 0}, {0x1EA0, 0x1EFF, 0},
};

// Single capitals whose small letter lies elsewhere.
constexpr std::pair<char32_t, char32_t> kSingles[] = {
    {0x0178, 0x00FF}, {0x037F, 0x03F3}, {0x0386, 0x03AC}, {0x038C, 0x03CC}, {0x03CF, 0x03D7},
    {0x03F4, 0x03B8}, {0x03F9, 0x03F2}, {0x04C0, 0x04CF}, {0x1E9E, 0x00DF},
};

// Appends the lower case of one character (two for capital dotted I).
void append_lower(std::string& out, char32_t ch) {
  char32_t lower = ch;
  if (in(ch, 'A', 'Z') || (in(ch, 0xC0, 0xDE) && ch != 0xD7)) {
    lower = ch + 0x20;
  } else if (ch == 0x0130) {
    // İ: an i that keeps its dot as a combining mark.
    out += 'i';
    base::append_utf8(out, 0x0307);
    return;
  } else if (in(ch, 0x0388, 0x038A)) {
    lower = ch + 0x25;
  } else if (in(ch, 0x038E, 0x038F)) {
    lower = ch + 0x3F;
  } else if (in(ch, 0x0391, 0x03AB) && ch != 0x03A2) {
    lower = ch + 0x20;
  } else if (in(ch, 0x0400, 0x040F)) {
    lower = ch + 0x50;
  } else if (in(ch, 0x0410, 0x042F) || in(ch, 0xFF21, 0xFF3A)) {
    lower = ch + 0x20;
  } else if (in(ch, 0x03FD, 0x03FF)) {
    lower = ch - 0x82;
  } else {
    for (const auto& [capital, small] : kSingles) {
      if (ch == capital) lower = small;
    }
    for (const PairedRange& range : kPairs) {
      if (in(ch, range.first, range.last) && ch % 2 == range.capital_parity) {
        lower = ch + 1;
        break;
      }
    }
  }
  base::append_utf8(out, lower);
}

}  // namespace

std::string lower_family_name(std::string_view family) {
  std::string out;
  out.reserve(family.size());
  for (std::size_t pos = 0; pos < family.size();) {
    const unsigned char byte = static_cast<unsigned char>(family[pos]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte);
      ++pos;
      continue;
    }
    append_lower(out, base::next_scalar(family, pos));
  }
  return out;
}

}  // namespace snapshot::fontset
