// The vocabulary of text lists: lists whose marker is ordinary text at the
// start of a paragraph ("1.", "a)", "iv.", "1.2." or a bullet), always
// followed by one TAB. The format of a list, the marker of a number, Roman
// numerals, the recognition of a marker at the start of a paragraph, the
// guess of its numbering, its value, the marker of a level in a multi-level
// list, the short codes the page exchanges and the UDF NumberType of a
// format. Pure functions over text: no state, no document tree; nothing
// fails, absence is an empty result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor_core::text_list {

inline constexpr char32_t kTab = U'\t';
// A marker is looked for in this many characters at a paragraph's start.
inline constexpr std::size_t kMarkerScan = 40;

// The six bullet characters: – • ■ ► ○ ◦.
inline constexpr std::array<char32_t, 6> kBullets = {U'\u2013', U'\u2022', U'\u25A0',
                                                     U'\u25BA', U'\u25CB', U'\u25E6'};
bool is_bullet(char32_t c);

// What a marker shows: a bullet character, or one of five numberings.
struct ListKind {
  enum Tag : std::uint8_t { Bullet, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };
  Tag tag = Decimal;
  char32_t bullet = 0;  // Bullet: the character; 0 for the numberings
  bool is_bullet() const { return tag == Bullet; }
  bool operator==(const ListKind&) const = default;
};

struct ListFormat {
  // The character after the number: "." or ")"; a blank for bullets.
  char32_t delim = U'.';
  ListKind kind;

  // The number part of a marker: the bullet itself; decimal digits; for
  // letters the letter (n - 1) mod 26 repeated up to 16 times (27 is "aa",
  // 28 "bb"; empty for 0); for Roman `roman` (decimal outside 1-3999).
  std::u32string body(std::uint32_t n) const;
  // The bullet and a TAB, or body(n), the delimiter and a TAB.
  std::u32string marker(std::uint32_t n) const;
  // The page's code: the bullet alone, or body(1) and the delimiter
  // ("1.", "a)", "I.").
  std::u32string code() const;
  // Exactly the ten codes "1." "1)" "a." "a)" "A." "A)" "i." "i)" "I." "I)"
  // and a code of one bullet character; none for anything else.
  static std::optional<ListFormat> from_code(std::u32string_view code);

  bool operator==(const ListFormat&) const = default;
};

// A marker found at the start of a paragraph's text.
struct ParsedMarker {
  // The bullet; the digits or letters of a single marker ("iv", "12");
  // a multi-level marker's numbers joined by "." ("1.2.3").
  std::u32string label;
  std::vector<std::uint32_t> levels;  // multi-level markers only, outermost first
  std::size_t consumed = 0;           // characters covered, the TAB included
  // Bullets: blank delimiter and the bullet kind. Numbered markers: the
  // delimiter found and Decimal as a placeholder (guess_kind decides).
  ListFormat format;
  bool operator==(const ParsedMarker&) const = default;
};

// The Roman numeral of n (lower case unless `upper`) for 1 to 3999; the
// decimal digits of n otherwise.
std::u32string roman(std::uint32_t n, bool upper);

struct RomanReading {
  bool accepted = false;  // a canonical numeral from 1 to 3999
  std::uint32_t value = 0;
  bool operator==(const RomanReading&) const = default;
};
// Reads a label as a Roman numeral, either case; only canonical numerals
// are accepted ("iv", "xl", "MMXXIV"; not "iiii", "vv", "ic").
RomanReading roman_value(std::u32string_view label);

// The marker at the very start of the text, if any: a bullet and a TAB;
// two or more groups of 1-6 ASCII digits each followed by ".", then a TAB,
// within the first 40 characters; or a label of 1-8 digits or 1-16 letters
// of one case (one letter, a canonical Roman numeral or one letter
// repeated) followed by "." or ")" and a TAB.
std::optional<ParsedMarker> parse_marker(std::u32string_view text);
// The same test, answering only the marker's length (0: no marker).
std::size_t marker_length(std::u32string_view text);

// The numbering a marker shows on its own: Roman for "i", "I" and canonical
// numerals of two or more letters, letters otherwise; Decimal for digits and
// multi-level markers; a bullet stays its bullet.
ListKind guess_kind(const ParsedMarker& marker);

// The number the marker shows when read in `kind`; none when its label does
// not fit the kind.
std::optional<std::uint32_t> value_in(const ParsedMarker& marker, ListKind kind);

// The marker of a paragraph at `level` of a list in `format`. counters[k]
// holds the current number of level k (entry 0 unused); the level counts 0
// as 1 and is clamped to the counters given, and a counter missing from a
// short list reads as 0. "•" cycles "•", "◦", "■" by level; Decimal with "."
// above level 1 writes every level's counter ("1.2.3." and a TAB).
std::u32string level_marker(const ListFormat& format, std::span<const std::uint32_t> counters,
                            std::uint32_t level);

// The UDF NumberType of a format: empty for bullets and for "1." unless
// multi-level ("NUMBER_TYPE_NUMBER_DOT_3"); otherwise "NUMBER_TYPE_" with
// the kind's name and "_DOT" or "_PARANTHESE".
std::string number_type_for(const ListFormat& format, bool multi_level);

}  // namespace editor_core::text_list
