/*
 * Maps characters to upper and lower case and classifies letters and numbers. Characters below
 * kDirectEnd are looked up by index in one table; the rest need a binary search in range tables,
 * which must therefore be sorted. A case mapping can yield up to three characters, so results
 * carry a size, and a character without an entry maps to itself.
 */
#include "base/unicode.h"

#include <algorithm>
#include <iterator>

namespace base::unicode {
namespace {

using detail::DirectEntry;
using detail::kAlphabeticFlag;
using detail::kLowerExpands;
using detail::kUpperExpands;

// Every `stride`-th character from `first` to `last` maps to itself + delta.
struct CaseRange {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  // With first 0x100, stride 2 and delta 1, 0x100 maps to 0x101 while 0x101 is not covered, so one
  // range can describe alternating pairs.
  std::uint8_t stride;
};

struct Expansion {
  char32_t code;
  char32_t chars[3];
  std::uint8_t size;
};

struct Range {
  char32_t first;
  char32_t last;
};

struct NumberRange {
  char32_t first;
  char32_t last;
  std::uint8_t type;
};

#include "unicode_data.inc"

constexpr char32_t kDirectEnd = std::size(kDirect);
// Characters below this bound index kDirect with no further check, so the declared constant has to
// match the table's real size.
static_assert(kDirectEnd == detail::kDirectEnd);

// The last entry whose first character is at most c, if any.
template <class T, std::size_t N>
const T* last_starting_at_or_before(const T (&table)[N], char32_t c) {
  // Finds the first entry that starts after c and steps back one. That entry may end before c, so
  // callers still compare with `last`.
  const T* it = std::upper_bound(std::begin(table), std::end(table), c,
                                 [](char32_t v, const T& e) { return v < e.first; });
  return it == std::begin(table) ? nullptr : it - 1;
}

template <std::size_t N>
CaseMapping expansion(const Expansion (&table)[N], char32_t c) {
  const Expansion* it = std::lower_bound(std::begin(table), std::end(table), c,
                                         [](const Expansion& e, char32_t v) { return e.code < v; });
  CaseMapping m;
  if (it != std::end(table) && it->code == c) {
    m.size = it->size;
    // All three slots are copied whatever the length; `size` tells how many of them count.
    std::copy(it->chars, it->chars + 3, m.chars.begin());
  } else {
    m.chars[0] = c;
    m.size = 1;
  }
  return m;
}

template <std::size_t R, std::size_t E>
CaseMapping map_searched(const CaseRange (&ranges)[R], const Expansion (&longer)[E], char32_t c) {
  CaseMapping m;
  m.size = 1;
  m.chars[0] = c;
  if (c > 0x10FFFF) return m;
  // The search guarantees c >= first, so the unsigned subtraction cannot wrap. A character between
  // two strides is not mapped here and goes on to the expansion table.
  if (const CaseRange* r = last_starting_at_or_before(ranges, c);
      r != nullptr && c <= r->last && (c - r->first) % r->stride == 0) {
    // Signed 64-bit arithmetic, because delta can be negative.
    m.chars[0] = static_cast<char32_t>(static_cast<std::int64_t>(c) + r->delta);
    return m;
  }
  return expansion(longer, c);
}

}  // namespace

const std::string_view kUnicodeVersion = kDataVersion;
const DirectEntry* const detail::kDirectTable = kDirect;

CaseMapping to_upper(char32_t c) {
  if (c < kDirectEnd) {
    const DirectEntry& d = kDirect[c];
    // A direct entry has room for one character only, so the flag sends longer mappings to the
    // expansion table.
    if ((d.flags & kUpperExpands) != 0) return expansion(kUpperExpansions, c);
    CaseMapping m;
    m.chars[0] = d.upper;
    m.size = 1;
    return m;
  }
  return map_searched(kUpperRanges, kUpperExpansions, c);
}

CaseMapping to_lower(char32_t c) {
  if (c < kDirectEnd) {
    const DirectEntry& d = kDirect[c];
    if ((d.flags & kLowerExpands) != 0) return expansion(kLowerExpansions, c);
    CaseMapping m;
    m.chars[0] = d.lower;
    m.size = 1;
    return m;
  }
  return map_searched(kLowerRanges, kLowerExpansions, c);
}

// Goes through to_upper(), so it also gives the right result for characters below kDirectEnd.
void detail::append_upper_searched(std::u32string& out, char32_t c) { out.append(to_upper(c).view()); }

void detail::append_lower_searched(std::u32string& out, char32_t c) { out.append(to_lower(c).view()); }

bool is_alphabetic(char32_t c) {
  if (c < kDirectEnd) return (kDirect[c].flags & kAlphabeticFlag) != 0;
  const Range* r = last_starting_at_or_before(kAlphabetic, c);
  return r != nullptr && c <= r->last;
}

NumberType number_type(char32_t c) {
  // Bits 1 and 2 of the flags hold the type: flags 0b101 give 2. The NumberType values must stay
  // in step with the table data.
  if (c < kDirectEnd) return static_cast<NumberType>((kDirect[c].flags >> 1) & 3);
  const NumberRange* r = last_starting_at_or_before(kNumbers, c);
  return r != nullptr && c <= r->last ? static_cast<NumberType>(r->type) : NumberType::kNone;
}

}  // namespace base::unicode
