// Attribute lists: a paragraph with the `bulleted` or `numbered` flag shows a
// marker that is not part of the document text. The layout counts numbers
// per container (the body, each table cell, each header or footer block) and
// shapes the marker into the paragraph's left indent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout/font_resolver.h"
#include "layout/style.h"
#include "udf_model/document.h"

namespace layout {

inline constexpr std::uint32_t kMaxListLevel = 6;

// Counters of one container walk; index n counts level n (index 0 unused).
struct ListCounters {
  std::array<std::uint32_t, kMaxListLevel + 1> count{};
  // A paragraph that is not numbered, and in the body any element that is
  // not a paragraph, ends the list.
  void reset() { count.fill(0); }
  friend bool operator==(const ListCounters&, const ListCounters&) = default;
};

// The paragraph's `ListLevel` attribute: an unsigned decimal with an optional
// "+"; missing, empty or not a number counts as 1.
std::uint32_t list_level(const udf_model::Paragraph& paragraph);
// The paragraph's `NumberType` attribute, none when missing.
std::optional<std::string_view> number_type(const udf_model::Paragraph& paragraph);

// Counts a numbered paragraph at `level` and gives its marker text, such as
// "1.", "a)" or, in multi-level types, "1.2.3.".
std::string list_number_for(ListCounters& counters, std::uint32_t level, std::optional<std::string_view> number_type);

// The numeral of `n` in the style the number type names (letters, roman,
// else decimal), without suffix.
std::string numeral_body(std::uint32_t n, std::string_view number_type);
// Bijective base 26: 1 "a", 26 "z", 27 "aa", 703 "aaa"; 0 gives "".
std::string alpha_numeral(std::uint32_t n, bool upper);
// 1..3999 as a roman numeral; 0 and 4000 and above as decimal.
std::string roman_numeral(std::uint32_t n, bool upper);
// The numeral wrapped as the number type says: "(1)", "1)", "1-" or "1.".
std::string apply_list_suffix(std::string_view numeral, std::string_view number_type);

struct MarkerGlyph {
  float x = 0;  // absolute, points
  std::uint16_t glyph = 0;  // in the face of the paragraph's default style
  float advance = 0;
  friend bool operator==(const MarkerGlyph&, const MarkerGlyph&) = default;
};

// The marker of a list paragraph, ending a small gap before `text_start_x`
// (right-aligned) unless it is wider than the indent, in which case it starts
// at the indent's left end. A bullet wins over a number. Empty for other
// paragraphs and for an empty marker text.
std::vector<MarkerGlyph> list_marker_glyphs(const udf_model::Paragraph& paragraph, const StyleEntry& default_style,
                                            const FontResolver& resolver, float text_start_x,
                                            std::string_view marker_text);

}  // namespace layout
