// Character properties from the Unicode Character Database (the version is
// pinned: kUnicodeVersion): the full default case mappings, Alphabetic and
// the number categories. Lowercase Latin and Turkish text (U+0000-U+024F) is
// answered from one direct table; the rest from compact range tables, by
// binary search. The tables are generated (tools/make_unicode_tables) and
// checked in, so both targets compile the same data.
//
// Values that are not Unicode scalar values (surrogates, above U+10FFFF)
// have no properties and map to themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base::unicode {

// The version of the database the tables were made from.
extern const std::string_view kUnicodeVersion;

// One to three characters.
struct CaseMapping {
  std::array<char32_t, 3> chars{};
  std::uint8_t size = 0;
  std::u32string_view view() const { return {chars.data(), size}; }
};

namespace detail {
// One entry per character below kDirectEnd: its mappings when they are one
// character (else the character itself and the expansion flag), its
// Alphabetic flag (1) and its NumberType (bits 1-2).
struct DirectEntry {
  char16_t upper;
  char16_t lower;
  std::uint8_t flags;
};
inline constexpr char32_t kDirectEnd = 0x250;
inline constexpr std::uint8_t kAlphabeticFlag = 1;
inline constexpr std::uint8_t kUpperExpands = 8;
inline constexpr std::uint8_t kLowerExpands = 16;
extern const DirectEntry* const kDirectTable;
void append_upper_searched(std::u32string& out, char32_t c);
void append_lower_searched(std::u32string& out, char32_t c);
}  // namespace detail

// The full default mappings: SpecialCasing's unconditional entry, else
// UnicodeData's simple mapping, else the character itself. No language or
// context rules (no Turkish i, no final sigma).
CaseMapping to_upper(char32_t c);
CaseMapping to_lower(char32_t c);
// The same appended to a text; inline for the direct table, so that
// mapping Latin and Turkish text costs no search and no call.
inline void append_upper(std::u32string& out, char32_t c) {
  if (c < detail::kDirectEnd && (detail::kDirectTable[c].flags & detail::kUpperExpands) == 0) {
    out.push_back(detail::kDirectTable[c].upper);
  } else {
    detail::append_upper_searched(out, c);
  }
}
inline void append_lower(std::u32string& out, char32_t c) {
  if (c < detail::kDirectEnd && (detail::kDirectTable[c].flags & detail::kLowerExpands) == 0) {
    out.push_back(detail::kDirectTable[c].lower);
  } else {
    detail::append_lower_searched(out, c);
  }
}

// The derived property Alphabetic.
bool is_alphabetic(char32_t c);

// The number categories of the general category.
enum class NumberType : std::uint8_t {
  kNone = 0,
  kDecimal = 1,  // Nd
  kLetter = 2,   // Nl
  kOther = 3,    // No
};
NumberType number_type(char32_t c);
inline bool is_number(char32_t c) { return number_type(c) != NumberType::kNone; }

}  // namespace base::unicode
