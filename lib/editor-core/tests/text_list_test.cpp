// Text-list markers: recognition, kinds and values, marker bodies, Roman
// numerals, codes, level markers and NumberType values, from the tables the
// engine module runs as well.
#include "editor_core/text_list.h"

#include <gtest/gtest.h>

#include "text_cases.h"

namespace {

namespace tl = editor_core::text_list;

TEST(TextList, ExampleTables) {
  editor_core_cases::check_marker_examples([](const std::string& what) { ADD_FAILURE() << what; });
}

TEST(TextList, RomanNumeralsRoundTripOverTheirWholeRange) {
  for (std::uint32_t n = 1; n <= 3999; ++n) {
    const std::u32string lower = tl::roman(n, false);
    EXPECT_EQ(tl::roman_value(lower), (tl::RomanReading{true, n})) << n;
    EXPECT_EQ(tl::roman_value(tl::roman(n, true)).value, n);
  }
}

TEST(TextList, EveryMarkerTheFormatsWriteIsReadBack) {
  // The markers of the first 416 numbers (up to sixteen letters) in every
  // numbered format, and every bullet: recognised, read in their own kind
  // to the number they were written for, and given their own format back
  // by the guess when the guess is not ambiguous.
  for (const char32_t delim : {U'.', U')'}) {
    for (const auto tag : {tl::ListKind::Decimal, tl::ListKind::LowerAlpha, tl::ListKind::UpperAlpha,
                           tl::ListKind::LowerRoman, tl::ListKind::UpperRoman}) {
      const tl::ListFormat format{delim, tl::ListKind{tag}};
      for (std::uint32_t n = 1; n <= 416; ++n) {
        const std::u32string text = format.marker(n) + U"Metin";
        const auto m = tl::parse_marker(text);
        ASSERT_TRUE(m.has_value()) << editor_core_cases::utf8(text);
        EXPECT_EQ(m->consumed, format.marker(n).size());
        EXPECT_EQ(m->format.delim, delim);
        EXPECT_EQ(tl::value_in(*m, format.kind), n) << editor_core_cases::utf8(text);
      }
    }
  }
  for (const char32_t b : tl::kBullets) {
    const tl::ListFormat format{U' ', tl::ListKind{tl::ListKind::Bullet, b}};
    const auto m = tl::parse_marker(format.marker(1));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->format, format);
    EXPECT_EQ(tl::guess_kind(*m), format.kind);
  }
}

TEST(TextList, LongTextsAreScannedOnlyAtTheirStart) {
  std::u32string digits(100000, U'1');
  EXPECT_FALSE(tl::parse_marker(digits).has_value());
  std::u32string letters(100000, U'm');
  EXPECT_FALSE(tl::parse_marker(letters + U".\t").has_value());
  EXPECT_FALSE(tl::roman_value(letters).accepted);  // no overflow, no acceptance
}

}  // namespace
