// The tables of text-list marker and Turkish case examples, run by the
// native tests and, unchanged, inside the engine module. Each check calls
// `report` with a description of every mismatch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "editor_core/case_mapping.h"
#include "editor_core/text_list.h"

namespace editor_core_cases {

using editor_core::text_list::ListFormat;
using editor_core::text_list::ListKind;

inline std::string utf8(std::u32string_view s) { return base::encode_utf8(s); }

inline constexpr ListKind kDecimal{ListKind::Decimal};
inline constexpr ListKind kLowerAlpha{ListKind::LowerAlpha};
inline constexpr ListKind kUpperAlpha{ListKind::UpperAlpha};
inline constexpr ListKind kLowerRoman{ListKind::LowerRoman};
inline constexpr ListKind kUpperRoman{ListKind::UpperRoman};
inline constexpr ListKind bullet(char32_t c) { return ListKind{ListKind::Bullet, c}; }

// ---- Turkish case ----

enum class Mapping { Upper, Lower, Toggle };

struct CaseExample {
  Mapping mapping;
  std::u32string_view input, expected;
};

// The i pairs follow Turkish: i with İ, ı with I. Results can be longer than the input: the five
// characters of the ligature row become eight. Toggle does not always undo itself, as ß goes up to
// SS and SS comes down as ss.
inline constexpr CaseExample kCaseExamples[] = {
    {Mapping::Upper, U"istanbul ılık", U"İSTANBUL ILIK"},
    {Mapping::Lower, U"IĞDIR İZMİR", U"ığdır izmir"},
    {Mapping::Toggle, U"İi", U"iİ"},
    {Mapping::Toggle, U"Iı", U"ıI"},
    {Mapping::Toggle, U"aB1", U"Ab1"},
    {Mapping::Upper, U"straße", U"STRASSE"},  // one character longer
    {Mapping::Toggle, U"ß", U"SS"},
    {Mapping::Toggle, U"SS", U"ss"},
    {Mapping::Lower, U"ΟΔΟΣ", U"οδοσ"},  // never the final ς
    {Mapping::Upper, U"", U""},
    {Mapping::Lower, U"", U""},
    {Mapping::Toggle, U"", U""},
    {Mapping::Lower, U"\U00010400", U"\U00010428"},  // outside the BMP, never split
    {Mapping::Upper, U"\U00010428x", U"\U00010400X"},
    {Mapping::Lower, U"İ", U"i"},  // one character, no combining dot
    {Mapping::Upper, U"\uFB01 \u0149 \u01F0", U"FI \u02BCN J\u030C"},
    {Mapping::Toggle, U"\u01C5", U"\u01C4"},  // a title-case letter goes up
    {Mapping::Toggle, U"\u01C4\u01C6", U"\u01C6\u01C4"},
    {Mapping::Upper, U"çğöşü ÇĞÖŞÜ 123 _", U"ÇĞÖŞÜ ÇĞÖŞÜ 123 _"},
    {Mapping::Lower, U"ÇĞÖŞÜ Iİ", U"çğöşü ıi"},
};

template <class Report>
void check_case_examples(Report&& report) {
  for (const CaseExample& e : kCaseExamples) {
    std::u32string got;
    const char* name = "";
    switch (e.mapping) {
      case Mapping::Upper: got = editor_core::tr_upper(e.input); name = "tr_upper"; break;
      case Mapping::Lower: got = editor_core::tr_lower(e.input); name = "tr_lower"; break;
      case Mapping::Toggle: got = editor_core::tr_toggle(e.input); name = "tr_toggle"; break;
    }
    // The comparison is made in UTF-32; UTF-8 serves the message alone.
    if (got != e.expected)
      report(std::string(name) + "(" + utf8(e.input) + ") = " + utf8(got) + ", beklenen " + utf8(e.expected));
  }
}

// ---- Text-list markers ----

struct MarkerExample {
  std::u32string_view text;
  bool found;
  std::u32string_view label;
  // Characters taken from the text up to and with the TAB, which can exceed what the label shows:
  // "01.2." and its TAB take 6, while the label is "1.2" without the leading zero.
  std::size_t consumed;
  // A space stands for a bullet, which has no delimiter in the text. The rows without a marker
  // hold 0, which is not compared.
  char32_t delim;
  // One label can fit two kinds, so this is the choice of guess_kind: "i" is Roman 1, but "v" is
  // the letter 22; "ii" is Roman 2, but "vv", no Roman numeral, is the letters 48.
  ListKind guessed;
  std::optional<std::uint32_t> value;  // under the guessed kind
};

// Each further repeat of a letter adds 26, so vv is 26 + 22 = 48 and sixteen a's are 15 * 26 + 1 =
// 391. A lone number may have eight digits, a group among several six. Nineteen levels of "1." and
// the TAB make 39 characters and still pass. The value of a multi-level number is its last group.
inline const MarkerExample kMarkerExamples[] = {
    {U"•\tText", true, U"•", 2, U' ', bullet(U'•'), 1},
    {U"►\t", true, U"►", 2, U' ', bullet(U'►'), 1},
    {U"•Text", false, U"", 0, 0, {}, {}},
    {U"• Text", false, U"", 0, 0, {}, {}},
    {U"•", false, U"", 0, 0, {}, {}},
    {U"-\tText", false, U"", 0, 0, {}, {}},
    {U"*\tText", false, U"", 0, 0, {}, {}},
    {U"", false, U"", 0, 0, {}, {}},
    {U"1.\tA", true, U"1", 3, U'.', kDecimal, 1},
    {U"1)\tA", true, U"1", 3, U')', kDecimal, 1},
    {U"1.A", false, U"", 0, 0, {}, {}},
    {U"1. A", false, U"", 0, 0, {}, {}},
    {U"1.", false, U"", 0, 0, {}, {}},
    {U"1.2.\tA", true, U"1.2", 5, U'.', kDecimal, 2},
    {U"01.2.\t", true, U"1.2", 6, U'.', kDecimal, 2},
    {U"123456.7.\tx", true, U"123456.7", 10, U'.', kDecimal, 7},
    {U"1.2\tA", false, U"", 0, 0, {}, {}},
    {U"1234567.1.\t", false, U"", 0, 0, {}, {}},  // a group of seven digits
    {U"123456789.\t", false, U"", 0, 0, {}, {}},  // nine digits
    {U"12345678.\t", true, U"12345678", 10, U'.', kDecimal, 12345678},
    {U"1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.\t", true, U"1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1", 39, U'.',
     kDecimal, 1},
    // The TAB as the 41st character lies outside the multi-level scan.
    {U"1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.\t", false, U"", 0, 0, {}, {}},
    {U"iv.\t", true, U"iv", 4, U'.', kLowerRoman, 4},
    {U"v.\t", true, U"v", 3, U'.', kLowerAlpha, 22},
    {U"IV)\t", true, U"IV", 4, U')', kUpperRoman, 4},
    {U"aa.\t", true, U"aa", 4, U'.', kLowerAlpha, 27},
    {U"bb)\t", true, U"bb", 4, U')', kLowerAlpha, 28},
    {U"vv.\t", true, U"vv", 4, U'.', kLowerAlpha, 48},
    {U"ii.\t", true, U"ii", 4, U'.', kLowerRoman, 2},
    {U"XL.\t", true, U"XL", 4, U'.', kUpperRoman, 40},
    {U"CCC.\t", true, U"CCC", 5, U'.', kUpperRoman, 300},
    {U"i.\t", true, U"i", 3, U'.', kLowerRoman, 1},
    {U"I)\t", true, U"I", 3, U')', kUpperRoman, 1},
    {U"V.\t", true, U"V", 3, U'.', kUpperAlpha, 22},
    {U"ab.\t", false, U"", 0, 0, {}, {}},
    {U"Ab.\t", false, U"", 0, 0, {}, {}},
    {U"a1.\t", false, U"", 0, 0, {}, {}},
    {U"abc.\t", false, U"", 0, 0, {}, {}},
    {U"il.\t", false, U"", 0, 0, {}, {}},
    {U"aaaaaaaaaaaaaaaa.\t", true, U"aaaaaaaaaaaaaaaa", 18, U'.', kLowerAlpha, 391},
    {U"aaaaaaaaaaaaaaaaa.\t", false, U"", 0, 0, {}, {}},  // seventeen letters
};

struct BodyExample {
  ListFormat format;
  std::uint32_t n;
  // The marker is the body, the delimiter and a TAB; a bullet leaves the delimiter out.
  std::u32string_view body, marker;
};

// Letters stop growing at sixteen: 416 = 16 * 26 is sixteen z's, and 417 starts again at sixteen
// a's, the text 391 already has, so past 416 a marker no longer tells its number. 0 has no letter
// and gives an empty body. Roman numerals cover 1 to 3999; 0 and 4000 are written in digits.
inline const BodyExample kBodyExamples[] = {
    {{U'.', kLowerAlpha}, 0, U"", U".\t"},
    {{U'.', kLowerAlpha}, 1, U"a", U"a.\t"},
    {{U')', kLowerAlpha}, 2, U"b", U"b)\t"},
    {{U'.', kLowerAlpha}, 26, U"z", U"z.\t"},
    {{U'.', kLowerAlpha}, 27, U"aa", U"aa.\t"},
    {{U'.', kUpperAlpha}, 28, U"BB", U"BB.\t"},
    {{U'.', kLowerAlpha}, 53, U"aaa", U"aaa.\t"},
    {{U'.', kLowerAlpha}, 391, U"aaaaaaaaaaaaaaaa", U"aaaaaaaaaaaaaaaa.\t"},
    {{U'.', kLowerAlpha}, 416, U"zzzzzzzzzzzzzzzz", U"zzzzzzzzzzzzzzzz.\t"},
    {{U'.', kLowerAlpha}, 417, U"aaaaaaaaaaaaaaaa", U"aaaaaaaaaaaaaaaa.\t"},
    {{U'.', kDecimal}, 0, U"0", U"0.\t"},
    {{U')', kDecimal}, 3, U"3", U"3)\t"},
    {{U'.', kDecimal}, 4294967295u, U"4294967295", U"4294967295.\t"},
    {{U'.', kLowerRoman}, 4, U"iv", U"iv.\t"},
    {{U')', kUpperRoman}, 1999, U"MCMXCIX", U"MCMXCIX)\t"},
    {{U'.', kLowerRoman}, 3999, U"mmmcmxcix", U"mmmcmxcix.\t"},
    {{U'.', kUpperRoman}, 4000, U"4000", U"4000.\t"},
    {{U'.', kUpperRoman}, 0, U"0", U"0.\t"},
    {{U' ', bullet(U'◦')}, 9, U"◦", U"◦\t"},
};

struct RomanValueExample {
  std::u32string_view label;
  bool accepted;
  std::uint32_t value;  // when accepted
};

// Case does not matter, even mixed, but the spelling has to be the regular one: IIII, ic and xm
// are refused. MMMM would be 4000, past the range.
inline constexpr RomanValueExample kRomanValues[] = {
    {U"iv", true, 4},     {U"xl", true, 40},     {U"mmxxiv", true, 2024}, {U"MCMXCIX", true, 1999},
    {U"XiV", true, 14},   {U"mmmcmxcix", true, 3999}, {U"IIII", false, 0}, {U"vv", false, 0},
    {U"ic", false, 0},    {U"xm", false, 0},     {U"", false, 0},         {U"MMMM", false, 0},
    {U"q", false, 0},     {U"ivx", false, 0},    {U"i v", false, 0},
};

struct CodeExample {
  std::u32string_view code;
  std::optional<ListFormat> format;
};

// A code is the marker of number one without its TAB, so "b." and "ii." are refused, as are "1"
// without a delimiter and "1:" with an unknown one. The dash – is a bullet, the hyphen is not.
inline const CodeExample kCodes[] = {
    {U"1.", ListFormat{U'.', kDecimal}},     {U"1)", ListFormat{U')', kDecimal}},
    {U"a.", ListFormat{U'.', kLowerAlpha}},  {U"a)", ListFormat{U')', kLowerAlpha}},
    {U"A)", ListFormat{U')', kUpperAlpha}},  {U"i)", ListFormat{U')', kLowerRoman}},
    {U"I.", ListFormat{U'.', kUpperRoman}},  {U"◦", ListFormat{U' ', bullet(U'◦')}},
    {U"•", ListFormat{U' ', bullet(U'•')}},  {U"–", ListFormat{U' ', bullet(U'–')}},
    {U"b.", std::nullopt},                   {U"b)", std::nullopt},
    {U"1.2.", std::nullopt},                 {U"", std::nullopt},
    {U"1", std::nullopt},                    {U"1:", std::nullopt},
    {U"-", std::nullopt},                    {U"••", std::nullopt},
    {U"ii.", std::nullopt},
};

struct LevelExample {
  ListFormat format;
  // Indexed by level; slot 0 belongs to no level, so {0, 1, 2, 3} holds 1, 2 and 3 for levels 1 to
  // 3.
  std::vector<std::uint32_t> counters;
  std::uint32_t level;
  std::u32string_view marker;
};

// Decimals with a dot join the counters up to the level, while those with a parenthesis show the
// last one: {0, 1, 4} at level 2 gives "4)". A 0 at level 2 stays, as in "1.0.". The bullet •
// changes with the level and is back at level 4; ► stays as it is.
inline const LevelExample kLevelExamples[] = {
    {{U' ', bullet(U'•')}, {0, 1, 1, 1, 1}, 1, U"•\t"},
    {{U' ', bullet(U'•')}, {0, 1, 1, 1, 1}, 2, U"◦\t"},
    {{U' ', bullet(U'•')}, {0, 1, 1, 1, 1}, 3, U"■\t"},
    {{U' ', bullet(U'•')}, {0, 1, 1, 1, 1}, 4, U"•\t"},
    {{U' ', bullet(U'►')}, {0, 1, 1, 1, 1}, 3, U"►\t"},
    {{U'.', kDecimal}, {0, 1, 2, 3}, 3, U"1.2.3.\t"},
    {{U'.', kDecimal}, {0, 1, 2}, 2, U"1.2.\t"},
    {{U'.', kDecimal}, {0, 4, 7}, 5, U"4.7.\t"},  // three counters: level 2 at most
    {{U'.', kDecimal}, {0, 1, 0}, 2, U"1.0.\t"},
    {{U')', kDecimal}, {0, 1, 4}, 2, U"4)\t"},
    {{U')', kLowerAlpha}, {0, 0}, 1, U"a)\t"},   // a counter of 0 counts as 1
    {{U'.', kLowerRoman}, {0, 3}, 1, U"iii.\t"},
    {{U'.', kUpperRoman}, {0, 3, 9}, 0, U"III.\t"},  // level 0 counts as 1
    // Fewer counters than a caller should pass: a missing counter reads as 0.
    {{U'.', kDecimal}, {}, 3, U"1.\t"},
    {{U'.', kDecimal}, {0}, 2, U"1.\t"},
};

struct NumberTypeExample {
  ListFormat format;
  // Makes a difference for decimals with a dot; those with a parenthesis get the same type either
  // way.
  bool multi_level;
  std::string_view type;
};

inline const NumberTypeExample kNumberTypes[] = {
    {{U'.', kDecimal}, false, ""},
    {{U'.', kDecimal}, true, "NUMBER_TYPE_NUMBER_DOT_3"},
    {{U')', kDecimal}, false, "NUMBER_TYPE_NUMBER_PARANTHESE"},
    {{U')', kDecimal}, true, "NUMBER_TYPE_NUMBER_PARANTHESE"},
    {{U')', kLowerAlpha}, false, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE"},
    {{U'.', kUpperAlpha}, false, "NUMBER_TYPE_CHAR_BIG_DOT"},
    {{U'.', kLowerRoman}, false, "NUMBER_TYPE_ROMAN_SMALL_DOT"},
    {{U')', kUpperRoman}, false, "NUMBER_TYPE_ROMAN_BIG_PARANTHESE"},
    {{U' ', bullet(U'•')}, true, ""},
};

struct ValueExample {
  std::u32string_view text;
  ListKind kind;
  std::optional<std::uint32_t> value;
};

// The kind need not be the guess: "v" is guessed as a letter, yet reads as 5 in lower Roman. A
// text that does not fit the kind has no value: "iv" is not one letter repeated, and "IV" is not
// lower case, though roman_value itself takes both cases. A bullet reads as 1 under its own
// character alone.
inline const ValueExample kValues[] = {
    {U"v.\t", kLowerRoman, 5},     {U"i.\t", kLowerAlpha, 9},      {U"iv.\t", kLowerAlpha, std::nullopt},
    {U"IV.\t", kLowerRoman, std::nullopt}, {U"bb.\t", kDecimal, std::nullopt}, {U"zz.\t", kLowerAlpha, 52},
    {U"1.2.\t", kDecimal, 2},      {U"•\t", bullet(U'•'), 1},      {U"•\t", bullet(U'◦'), std::nullopt},
    {U"7.\t", bullet(U'•'), std::nullopt}, {U"AA)\t", kUpperAlpha, 27}, {U"aa)\t", kUpperAlpha, std::nullopt},
};

inline std::string describe(const ListFormat& f) {
  return "(" + utf8(std::u32string(1, f.delim)) + ", " + std::to_string(f.kind.tag) + " " +
         utf8(f.kind.bullet != 0 ? std::u32string(1, f.kind.bullet) : std::u32string()) + ")";
}

// The tables run one after another and a mismatch is only reported, so one failure hides no later
// row.
template <class Report>
void check_marker_examples(Report&& report) {
  namespace tl = editor_core::text_list;
  for (const MarkerExample& e : kMarkerExamples) {
    const std::string name = "parse_marker(" + utf8(e.text) + ")";
    const auto m = tl::parse_marker(e.text);
    // parse_marker and marker_length have to agree: the length is `consumed`, or 0 where there is
    // no marker.
    if (m.has_value() != e.found || tl::marker_length(e.text) != (e.found ? e.consumed : 0)) {
      report(name + ": bulunması beklenen " + std::to_string(e.found));
      continue;
    }
    // The row rightly has no marker: there is nothing to compare and *m must not be read.
    if (!m) continue;
    if (m->label != e.label || m->consumed != e.consumed || m->format.delim != e.delim)
      report(name + ": etiket " + utf8(m->label) + ", uzunluk " + std::to_string(m->consumed));
    // Here the kind is compared only as bullet or not; which letter or number kind it is gets
    // settled by guess_kind below.
    if (m->format.kind.is_bullet() != e.guessed.is_bullet()) report(name + ": madde imi türü");
    const ListKind kind = tl::guess_kind(*m);
    if (kind != e.guessed) report(name + ": tahmin " + std::to_string(kind.tag));
    // Reads under the guess just made, not the expected one, so a wrong guess can report the value
    // as well.
    if (tl::value_in(*m, kind) != e.value) report(name + ": değer");
  }
  // `levels` is filled for a multi-level number and stays empty for a single one. A missing marker
  // counts as a failure and is tested first, so that m-> is valid.
  if (const auto m = tl::parse_marker(U"1.2.\tA"); !m || m->levels != std::vector<std::uint32_t>{1, 2})
    report("parse_marker(1.2.→A): düzeyler");
  if (const auto m = tl::parse_marker(U"1.\tA"); !m || !m->levels.empty()) report("parse_marker(1.→A): düzey yok");
  for (const BodyExample& e : kBodyExamples) {
    if (e.format.body(e.n) != e.body) report("body " + describe(e.format) + " " + std::to_string(e.n));
    if (e.format.marker(e.n) != e.marker) report("marker " + describe(e.format) + " " + std::to_string(e.n));
  }
  for (const RomanValueExample& e : kRomanValues) {
    const auto r = tl::roman_value(e.label);
    // The value is compared for accepted numerals alone.
    if (r.accepted != e.accepted || (e.accepted && r.value != e.value)) report("roman_value(" + utf8(e.label) + ")");
  }
  for (const CodeExample& e : kCodes) {
    const auto f = ListFormat::from_code(e.code);
    // Two empty optionals compare equal, so a code rightly refused passes.
    if (f != e.format) report("from_code(" + utf8(e.code) + ")");
    if (f && f->code() != e.code) report("code() of " + describe(*f));
  }
  for (const LevelExample& e : kLevelExamples) {
    const std::u32string got = tl::level_marker(e.format, e.counters, e.level);
    if (got != e.marker)
      report("level_marker " + describe(e.format) + " düzey " + std::to_string(e.level) + " = " + utf8(got));
  }
  for (const NumberTypeExample& e : kNumberTypes) {
    if (tl::number_type_for(e.format, e.multi_level) != e.type) report("number_type_for " + describe(e.format));
  }
  for (const ValueExample& e : kValues) {
    const auto m = tl::parse_marker(e.text);
    // The rows all hold real markers, so a failed parse is an error here and not the same as an
    // expected nullopt.
    if (!m || tl::value_in(*m, e.kind) != e.value) report("value_in(" + utf8(e.text) + ")");
  }
}

}  // namespace editor_core_cases
