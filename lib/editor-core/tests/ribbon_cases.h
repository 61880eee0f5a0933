// The tables of case-change modes, the search fold and search matches, run
// by the native tests and, unchanged, inside the engine module. Each check
// calls `report` with a description of every mismatch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "editor_core/case_change.h"
#include "editor_core/search.h"

namespace editor_core_cases {

// One row of the case table. The strings are views of literals, so the whole table can be a
// compile-time constant.
struct ModeExample {
  std::uint8_t mode;  // CaseMode's number; past Toggle counts as upper
  std::u32string_view input, expected;
};

// Rows chosen for results a plain per-letter mapping would miss. The output may be longer than the
// input (straße, 6 characters, gives STRASSE, 7). In mode 2 an apostrophe does not start a new
// word but a no-break space does, and in mode 3 opening quotes and digits are passed over to reach
// the letter that is raised.
inline constexpr ModeExample kModeExamples[] = {
    {0, U"istanbul ılık", U"İSTANBUL ILIK"},
    {1, U"İSTANBUL ILIK", U"istanbul ılık"},
    {2, U"yeni dilekçe", U"Yeni Dilekçe"},
    {2, U"İZMİR'İN", U"İzmir'in"},
    {2, U"\"alıntı\" (parantez)\u00A0ıslak", U"\"alıntı\" (parantez)\u00A0Islak"},
    {3, U"merhaba. nasılsın? iyi", U"Merhaba. Nasılsın? İyi"},
    {3, U"1. madde! İKİNCİ\nüçüncü", U"1. Madde! İkinci\nÜçüncü"},
    {3, U"  «ilk» SÖZ", U"  «İlk» söz"},
    {4, U"Iİiı", U"ıiİI"},
    {0, U"straße", U"STRASSE"},
    {9, U"iç", U"İÇ"},
};

template <class Report>
void check_mode_examples(Report&& report) {
  // A mismatch does not end the loop, so one run reports every failing row.
  for (const ModeExample& e : kModeExamples) {
    const std::u32string got = editor_core::map_case(e.mode, e.input);
    if (got != e.expected)
      report("map_case(" + std::to_string(e.mode) + ", " + base::encode_utf8(e.input) + ") = " +
             base::encode_utf8(got) + ", beklenen " + base::encode_utf8(e.expected));
  }
}

// One character in, one out: the Turkish dotted and dotless I both ways,
// letters whose lower case is longer keep their first character.
inline constexpr std::pair<char32_t, char32_t> kFoldExamples[] = {
    {U'I', U'ı'},       {U'İ', U'i'},       {U'ı', U'ı'},       {U'i', U'i'},       {U'A', U'a'},
    {U'Ç', U'ç'},       {U'Ş', U'ş'},       {U'Ğ', U'ğ'},       {U'Ö', U'ö'},       {U'Ü', U'ü'},
    {U'ß', U'ß'},       {U'Σ', U'σ'},       {U'\u1E9E', U'ß'},  {U'7', U'7'},       {U'\U00010400', U'\U00010428'},
};

template <class Report>
void check_fold_examples(Report&& report) {
  for (const auto& [in, out] : kFoldExamples) {
    // The fold works on single characters, so a result is wrapped in a one-character string only
    // to print it.
    const char32_t got = editor_core::search_fold(in);
    if (got != out)
      report("search_fold(" + base::encode_utf8(std::u32string(1, in)) + ") = " +
             base::encode_utf8(std::u32string(1, got)) + ", beklenen " + base::encode_utf8(std::u32string(1, out)));
  }
}

struct MatchExample {
  std::u32string_view text, query;
  bool match_case;
  std::vector<std::pair<editor_core::Offset, editor_core::Offset>> matches;
};

// Built on each call because the rows hold vectors. The rows fix that matches do not overlap: "aa"
// in "aaaa" gives 0-2 and 2-4 but not 1-3, and in "aaa" the last a stays unmatched. An empty
// query, or one longer than the text, matches nothing.
inline std::vector<MatchExample> match_examples() {
  return {
      {U"ı I i İ", U"I", false, {{0, 1}, {2, 3}}},
      {U"ı I i İ", U"i", false, {{4, 5}, {6, 7}}},
      {U"ı I i İ", U"İ", false, {{4, 5}, {6, 7}}},
      {U"ı I i İ", U"I", true, {{2, 3}}},
      {U"aaaa", U"aa", false, {{0, 2}, {2, 4}}},
      {U"aaa", U"aa", false, {{0, 2}}},
      {U"DİLEKÇE dilekçe", U"dilekçe", false, {{0, 7}, {8, 15}}},
      {U"DİLEKÇE dilekçe", U"dilekçe", true, {{8, 15}}},
      {U"abc", U"", false, {}},
      {U"ab", U"abc", false, {}},
  };
}

template <class Report>
void check_match_examples(Report&& report) {
  for (const MatchExample& e : match_examples()) {
    const auto got = editor_core::find_matches(e.text, e.query, e.match_case);
    // Compares the whole list, so a missing, extra or reordered match fails as well as a wrong
    // offset.
    if (got != e.matches) {
      std::string found;
      for (const auto& [a, b] : got) found += " " + std::to_string(a) + "-" + std::to_string(b);
      report("find_matches(" + base::encode_utf8(e.text) + ", " + base::encode_utf8(e.query) + ") =" + found);
    }
  }
}

}  // namespace editor_core_cases
