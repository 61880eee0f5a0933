// Counting list paragraphs and forming their number texts.
#include <algorithm>

#include "base/number_text.h"
#include "layout/lists.h"

namespace layout {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_multi_level(std::string_view type) { return contains(type, "_2") || contains(type, "_3"); }

// Below the first level the numeral style follows the level: letters, roman,
// capitals, capital roman, then letters again.
std::string_view level_style(std::uint32_t level) {
  switch (level) {
    case 3:
      return "ROMAN_SMALL";
    case 4:
      return "CHAR_BIG";
    case 5:
      return "ROMAN_BIG";
    default:
      return "CHAR_SMALL";
  }
}

}  // namespace

// A missing attribute or one that does not parse counts as level 1. A written 0 is returned as it
// is; `list_number_for` treats it as 1.
std::uint32_t list_level(const udf_model::Paragraph& paragraph) {
  const auto it = paragraph.attrs.find("ListLevel");
  if (it == paragraph.attrs.end()) return 1;
  return base::parse_int<std::uint32_t>(it->second).value_or(1);
}

// The view points into the paragraph's own attribute, so it must not outlive that string.
std::optional<std::string_view> number_type(const udf_model::Paragraph& paragraph) {
  const auto it = paragraph.attrs.find("NumberType");
  if (it == paragraph.attrs.end()) return std::nullopt;
  return std::string_view(it->second);
}

// Letters have no zero digit, so n is lowered by one before each digit is taken, last digit first.
// For 28: 27 gives 'b' and leaves 1, then 0 gives 'a', which reverses to "ab". Zero gives an empty
// string.
std::string alpha_numeral(std::uint32_t n, bool upper) {
  std::string out;
  const char a = upper ? 'A' : 'a';
  while (n > 0) {
    --n;
    out += static_cast<char>(a + n % 26);
    n /= 26;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::string roman_numeral(std::uint32_t n, bool upper) {
  if (n == 0 || n >= 4000) return base::decimal(n);
  static constexpr struct {
    std::uint32_t value;
    std::string_view lower, upper;
  } kTable[] = {{1000, "m", "M"}, {900, "cm", "CM"}, {500, "d", "D"}, {400, "cd", "CD"}, {100, "c", "C"},
                {90, "xc", "XC"}, {50, "l", "L"},    {40, "xl", "XL"},  {10, "x", "X"},   {9, "ix", "IX"},
                {5, "v", "V"},    {4, "iv", "IV"},   {1, "i", "I"}};
  std::string out;
  // Taking the largest value that still fits works because the table falls in value and lists the
  // subtractive pairs as entries: 1994 gives m, cm, xc, iv.
  for (const auto& entry : kTable) {
    while (n >= entry.value) {
      out += upper ? entry.upper : entry.lower;
      n -= entry.value;
    }
  }
  return out;
}

std::string numeral_body(std::uint32_t n, std::string_view type) {
  if (contains(type, "CHAR_SMALL")) return alpha_numeral(n, false);
  if (contains(type, "CHAR_BIG")) return alpha_numeral(n, true);
  if (contains(type, "ROMAN_SMALL")) return roman_numeral(n, false);
  if (contains(type, "ROMAN_BIG")) return roman_numeral(n, true);
  return base::decimal(n);
}

std::string apply_list_suffix(std::string_view numeral, std::string_view type) {
  std::string out;
  // This test has to come first, since the longer name contains the shorter one: in the other
  // order "(3)" would come out as "3)".
  if (contains(type, "D_PARANTHESE")) {
    out += '(';
    out += numeral;
    out += ')';
  } else {
    out += numeral;
    out += contains(type, "PARANTHESE") ? ")" : contains(type, "TRE") ? "-" : ".";
  }
  return out;
}

// Each call counts one more item, so call it once per list paragraph, in the order the paragraphs
// are numbered.
std::string list_number_for(ListCounters& counters, std::uint32_t level, std::optional<std::string_view> number_type) {
  // Levels index `count` from 1. Deeper levels than the last are counted together with the last,
  // which keeps the index in range.
  const std::uint32_t d = level == 0 ? 1 : std::min(level, kMaxListLevel);
  ++counters.count[d];
  // An item restarts the numbering below it: after 1, 2, 3 on three levels, another item on level
  // 2 leaves 1, 3, 0.
  std::fill(counters.count.begin() + d + 1, counters.count.end(), 0u);
  const std::string_view type = number_type.value_or("");
  if (is_multi_level(type)) {
    // Every level in the type's own style; a skipped level shows its zero.
    std::string out;
    for (std::uint32_t i = 1; i <= d; ++i) {
      out += numeral_body(counters.count[i], type);
      out += '.';
    }
    return out;
  }
  // Only the numeral style changes with the level; the suffix still comes from the paragraph's
  // type. With a type holding "PARANTHESE", the third item on level 2 becomes "c)".
  const std::string_view style = d == 1 ? type : level_style(d);
  return apply_list_suffix(numeral_body(counters.count[d], style), type);
}

}  // namespace layout
