/*
 * Recognises list markers written as plain text at a paragraph's start, and writes them back for a
 * given format and number. One scan serves both parse_marker and marker_length, so the two agree
 * on what a marker is and how long it is. A parsed letter label is left undecided: guess_kind
 * picks a kind for it, and value_in reads it as a number under whichever kind the caller names. In
 * the other direction level_marker turns per-level counters into text, using ListFormat::marker
 * unless a dotted path or a cycled bullet is needed.
 */
#include "editor_core/text_list.h"

#include <algorithm>

namespace editor_core::text_list {
namespace {

constexpr char32_t kFullStop = U'.';
constexpr char32_t kParen = U')';
constexpr char32_t kBlank = U' ';

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_lower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool is_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }
char32_t ascii_lower(char32_t c) { return is_upper(c) ? c + (U'a' - U'A') : c; }

// Digits come out lowest first, so they are buffered and copied in reverse. Twenty cells hold the
// largest 64-bit value, and the do-while makes 0 give "0" instead of nothing.
void append_decimal(std::u32string& out, std::uint64_t n) {
  char32_t digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char32_t>(U'0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) out.push_back(digits[--count]);
}

struct RomanStep {
  std::uint32_t value;
  std::u32string_view letters;
};
// Order matters to both roman and roman_value, which walk the table greedily: values fall, and
// each subtractive pair stands before the smaller single letters. So 14 takes "x", then "iv", and
// never reaches "iiii".
constexpr RomanStep kRoman[] = {{1000, U"m"}, {900, U"cm"}, {500, U"d"}, {400, U"cd"}, {100, U"c"},
                                {90, U"xc"},  {50, U"l"},   {40, U"xl"}, {10, U"x"},   {9, U"ix"},
                                {5, U"v"},    {4, U"iv"},   {1, U"i"}};

// An empty string fails here, unlike with std::all_of, so an empty label matches no class.
bool all_of(std::u32string_view s, bool (*test)(char32_t)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), test);
}

bool one_letter_repeated(std::u32string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char32_t c) { return c == s.front(); });
}

// The multi-level shape: at least two groups of 1-6 digits, each followed by
// ".", then a TAB, all within the first 40 characters. Answers the length
// (0: no match) and, when asked, the numbers.
std::size_t scan_levels(std::u32string_view text, std::vector<std::uint32_t>* levels) {
  const std::size_t limit = std::min(text.size(), kMarkerScan);
  std::size_t i = 0, groups = 0;
  while (i < limit && is_digit(text[i])) {
    std::uint32_t value = 0;
    std::size_t j = i;
    while (j < limit && is_digit(text[j])) {
      if (j - i == 6) return 0;  // a seventh digit
      // Six digits keep the value at or below 999999, so 32 bits cannot overflow.
      value = value * 10 + static_cast<std::uint32_t>(text[j] - U'0');
      ++j;
    }
    if (j >= limit || text[j] != kFullStop) return 0;
    ++groups;
    // Numbers are pushed before the whole shape is known to match, so the caller may use them only
    // when the returned length is not 0.
    if (levels != nullptr) levels->push_back(value);
    i = j + 1;
    // "1.2." and a TAB answer 5, the TAB included. "1." and a TAB have one group, answer 0 and are
    // left to scan_single.
    if (i < limit && text[i] == kTab) return groups >= 2 ? i + 1 : 0;
  }
  return 0;
}

// The single shape: a label of 1-8 digits or 1-16 letters of one case, then
// "." or ")" and a TAB. Answers the label's length (0: no match).
std::size_t scan_single(std::u32string_view text) {
  // The walk stops at the 17th character, which is enough to refuse a long word without reading it
  // all.
  std::size_t n = 0;
  while (n < text.size() && n <= 16 && (is_digit(text[n]) || is_lower(text[n]) || is_upper(text[n]))) ++n;
  if (n == 0 || n > 16) return 0;
  const std::u32string_view label = text.substr(0, n);
  const bool digits = all_of(label, is_digit);
  // Mixed labels such as "1a" or "Ab" fail all three tests, and so does a run of nine digits.
  if (!(digits && n <= 8) && !all_of(label, is_lower) && !all_of(label, is_upper)) return 0;
  if (n + 1 >= text.size() || (text[n] != kFullStop && text[n] != kParen) || text[n + 1] != kTab) return 0;
  // Longer letter labels must be one letter repeated or a well-formed Roman number: "aa" and "iv"
  // pass, "ab" does not, which keeps many short words from turning into markers.
  if (!digits && n >= 2 && !one_letter_repeated(label) && !roman_value(label).accepted) return 0;
  return n;
}

// The shared recognition: the marker's length, and the record when asked.
std::size_t scan(std::u32string_view text, ParsedMarker* out) {
  if (text.empty()) return 0;
  const char32_t first = text[0];
  if (is_bullet(first)) {
    if (text.size() < 2 || text[1] != kTab) return 0;
    if (out != nullptr) {
      out->label.assign(1, first);
      out->consumed = 2;
      out->format = ListFormat{kBlank, ListKind{ListKind::Bullet, first}};
    }
    return 2;
  }
  std::vector<std::uint32_t> levels;
  if (const std::size_t length = scan_levels(text, out != nullptr ? &levels : nullptr); length != 0) {
    if (out != nullptr) {
      // The label is rebuilt from the numbers, so "01.2." becomes "1.2", while consumed still
      // counts the characters really present in the text.
      out->label.clear();
      for (std::size_t k = 0; k < levels.size(); ++k) {
        if (k != 0) out->label.push_back(kFullStop);
        append_decimal(out->label, levels[k]);
      }
      out->levels = std::move(levels);
      out->consumed = length;
      out->format = ListFormat{kFullStop, ListKind{ListKind::Decimal}};
    }
    return length;
  }
  const std::size_t n = scan_single(text);
  if (n == 0) return 0;
  if (out != nullptr) {
    out->label.assign(text.substr(0, n));
    out->consumed = n + 2;
    // Decimal is provisional for letter labels; guess_kind decides from the label itself.
    out->format = ListFormat{text[n], ListKind{ListKind::Decimal}};
  }
  return n + 2;
}

}  // namespace

bool is_bullet(char32_t c) { return std::find(kBullets.begin(), kBullets.end(), c) != kBullets.end(); }

// Answers the label without delimiter or TAB. A bullet ignores n, and the letter kinds give an
// empty string for 0.
std::u32string ListFormat::body(std::uint32_t n) const {
  std::u32string out;
  switch (kind.tag) {
    case ListKind::Bullet:
      out.push_back(kind.bullet);
      break;
    case ListKind::Decimal:
      append_decimal(out, n);
      break;
    case ListKind::LowerAlpha:
    case ListKind::UpperAlpha:
      if (n != 0) {
        const char32_t base = kind.tag == ListKind::LowerAlpha ? U'a' : U'A';
        // Letters repeat after z instead of counting in base 26: 28 gives (28 - 1) / 26 + 1 = 2
        // copies of letter 27 % 26 = 1, so "bb". The cap of 16 matches the longest label
        // scan_single accepts.
        const std::uint32_t repeat = std::min<std::uint32_t>((n - 1) / 26 + 1, 16);
        out.assign(repeat, static_cast<char32_t>(base + (n - 1) % 26));
      }
      break;
    case ListKind::LowerRoman:
    case ListKind::UpperRoman:
      out = roman(n, kind.tag == ListKind::UpperRoman);
      break;
  }
  return out;
}

std::u32string ListFormat::marker(std::uint32_t n) const {
  if (kind.is_bullet()) return std::u32string{kind.bullet, kTab};
  std::u32string out = body(n);
  out.push_back(delim);
  out.push_back(kTab);
  return out;
}

// The code is the marker for number 1 without its TAB, such as "1.", "a)" or "I."; from_code is
// the inverse.
std::u32string ListFormat::code() const {
  if (kind.is_bullet()) return std::u32string(1, kind.bullet);
  std::u32string out = body(1);
  out.push_back(delim);
  return out;
}

std::optional<ListFormat> ListFormat::from_code(std::u32string_view code) {
  if (code.size() == 1 && is_bullet(code[0])) return ListFormat{kBlank, ListKind{ListKind::Bullet, code[0]}};
  if (code.size() != 2 || (code[1] != kFullStop && code[1] != kParen)) return std::nullopt;
  ListKind::Tag tag;
  // The letter i stands for Roman here, not for the ninth letter of an alphabetic list.
  switch (code[0]) {
    case U'1': tag = ListKind::Decimal; break;
    case U'a': tag = ListKind::LowerAlpha; break;
    case U'A': tag = ListKind::UpperAlpha; break;
    case U'i': tag = ListKind::LowerRoman; break;
    case U'I': tag = ListKind::UpperRoman; break;
    default: return std::nullopt;
  }
  return ListFormat{code[1], ListKind{tag}};
}

std::u32string roman(std::uint32_t n, bool upper) {
  std::u32string out;
  // Numbers outside 1 to 3999 fall back to decimal digits, so 0 gives "0" and 4000 gives "4000".
  if (n < 1 || n > 3999) {
    append_decimal(out, n);
    return out;
  }
  for (const RomanStep& step : kRoman) {
    while (n >= step.value) {
      out += step.letters;
      n -= step.value;
    }
  }
  if (upper)
    for (char32_t& c : out) c -= U'a' - U'A';
  return out;
}

// Reads greedily with the case folded. The value is filled in even when the label is refused, so
// callers must look at accepted first.
RomanReading roman_value(std::u32string_view label) {
  if (label.empty()) return {};
  std::u32string lower(label);
  for (char32_t& c : lower) c = ascii_lower(c);
  std::u32string_view rest = lower;
  std::uint64_t sum = 0;
  const auto reading = [&](bool accepted) {
    return RomanReading{accepted, static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX))};
  };
  for (const RomanStep& step : kRoman) {
    while (rest.substr(0, step.letters.size()) == step.letters) {
      sum += step.value;
      rest.remove_prefix(step.letters.size());
    }
  }
  // The last entry took every "i" left: anything after them does not read.
  if (!rest.empty() || sum == 0) return reading(false);
  // Writing the sum back and comparing rejects odd spellings: "iiii" sums to 4, but 4 is written
  // "iv". The 3999 test comes first, so the cast cannot cut the sum.
  return reading(sum <= 3999 && roman(static_cast<std::uint32_t>(sum), false) == lower);
}

std::optional<ParsedMarker> parse_marker(std::u32string_view text) {
  ParsedMarker marker;
  if (scan(text, &marker) == 0) return std::nullopt;
  return marker;
}

std::size_t marker_length(std::u32string_view text) { return scan(text, nullptr); }

ListKind guess_kind(const ParsedMarker& marker) {
  if (marker.format.kind.is_bullet()) return marker.format.kind;
  const std::u32string_view label = marker.label;
  if (!marker.levels.empty() || label.empty() || all_of(label, is_digit)) return ListKind{ListKind::Decimal};
  const bool upper = all_of(label, is_upper);
  // A lone letter counts as Roman only when it is i, so "c" and "v" start alphabetic lists. Longer
  // labels are Roman if they read as such: "cc" is Roman, "aa" is alphabetic.
  const bool is_roman =
      label.size() == 1 ? (label[0] == U'i' || label[0] == U'I') : roman_value(label).accepted;
  if (is_roman) return ListKind{upper ? ListKind::UpperRoman : ListKind::LowerRoman};
  return ListKind{upper ? ListKind::UpperAlpha : ListKind::LowerAlpha};
}

// The same label can have different values: "cc" is 26 + 2 + 1 = 29 as letters and 200 as Roman.
// No value comes back when the label does not fit the kind; a matching bullet counts as 1.
std::optional<std::uint32_t> value_in(const ParsedMarker& marker, ListKind kind) {
  const std::u32string_view label = marker.label;
  switch (kind.tag) {
    case ListKind::Bullet:
      if (marker.format.kind.is_bullet() && marker.format.kind.bullet == kind.bullet) return 1;
      return std::nullopt;
    case ListKind::Decimal: {
      // A dotted marker is valued by its deepest number, so "2.3." gives 3.
      if (!marker.levels.empty()) return marker.levels.back();
      if (!all_of(label, is_digit)) return std::nullopt;
      std::uint64_t value = 0;
      for (const char32_t c : label) {
        value = value * 10 + (c - U'0');
        // Testing after each digit stops the loop long before the 64-bit value could wrap.
        if (value > UINT32_MAX) return std::nullopt;
      }
      return static_cast<std::uint32_t>(value);
    }
    case ListKind::LowerAlpha:
    case ListKind::UpperAlpha: {
      if (!all_of(label, kind.tag == ListKind::LowerAlpha ? is_lower : is_upper) || !one_letter_repeated(label))
        return std::nullopt;
      const char32_t base = kind.tag == ListKind::LowerAlpha ? U'a' : U'A';
      const std::uint64_t value = (static_cast<std::uint64_t>(label.size()) - 1) * 26 + (label[0] - base) + 1;
      if (value > UINT32_MAX) return std::nullopt;
      return static_cast<std::uint32_t>(value);
    }
    case ListKind::LowerRoman:
    case ListKind::UpperRoman: {
      if (!all_of(label, kind.tag == ListKind::LowerRoman ? is_lower : is_upper)) return std::nullopt;
      const RomanReading r = roman_value(label);
      if (!r.accepted) return std::nullopt;
      return r.value;
    }
  }
  return std::nullopt;
}

// counters is indexed by level, with entry 0 unused. The level is held between 1 and the last
// entry, and an entry that does not exist reads as 0.
std::u32string level_marker(const ListFormat& format, std::span<const std::uint32_t> counters,
                            std::uint32_t level) {
  const std::size_t deepest = counters.size() > 1 ? counters.size() - 1 : 1;
  const std::size_t at = std::min<std::size_t>(std::max<std::uint32_t>(level, 1), deepest);
  const auto counter = [&](std::size_t k) -> std::uint32_t { return k < counters.size() ? counters[k] : 0; };
  if (format.kind.is_bullet()) {
    static constexpr char32_t kCycle[] = {U'\u2022', U'\u25E6', U'\u25A0'};
    // Just the default bullet changes with depth, and level 4 is back at the first sign; a bullet
    // chosen otherwise stays the same on all levels.
    const char32_t bullet = format.kind.bullet == U'\u2022' ? kCycle[(at - 1) % 3] : format.kind.bullet;
    return std::u32string{bullet, kTab};
  }
  // Decimal with "." shows the whole path: counters {0, 2, 3} at level 2 give "2.3." and a TAB, a
  // shape scan_levels reads back. Other formats show the number of their own level alone.
  if (format.kind.tag == ListKind::Decimal && format.delim == kFullStop && at > 1) {
    std::u32string out;
    for (std::size_t k = 1; k <= at; ++k) {
      append_decimal(out, counter(k));
      out.push_back(kFullStop);
    }
    out.push_back(kTab);
    return out;
  }
  // A counter still at 0 is shown as 1, since body would give no letters for 0.
  return format.marker(std::max<std::uint32_t>(counter(at), 1));
}

// Bullets and single-level "1." lists answer an empty string. Otherwise the name joins kind and
// delimiter, so "a." gives NUMBER_TYPE_CHAR_SMALL_DOT.
std::string number_type_for(const ListFormat& format, bool multi_level) {
  const char* name = nullptr;
  switch (format.kind.tag) {
    case ListKind::Bullet: return {};
    case ListKind::Decimal:
      if (format.delim == kFullStop) return multi_level ? "NUMBER_TYPE_NUMBER_DOT_3" : "";
      name = "NUMBER";
      break;
    case ListKind::LowerAlpha: name = "CHAR_SMALL"; break;
    case ListKind::UpperAlpha: name = "CHAR_BIG"; break;
    case ListKind::LowerRoman: name = "ROMAN_SMALL"; break;
    case ListKind::UpperRoman: name = "ROMAN_BIG"; break;
  }
  return std::string("NUMBER_TYPE_") + name + (format.delim == kParen ? "_PARANTHESE" : "_DOT");
}

}  // namespace editor_core::text_list
