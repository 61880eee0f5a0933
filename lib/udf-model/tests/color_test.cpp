/*
 * Pins the text form of colours in both directions: from_udf_int turns a decimal into an optional
 * colour, and color_to_udf_int writes one back. Tables fix what is read and what gives nullopt,
 * then a sweep joins the two functions in a round trip. The last test fixes the value type
 * underneath, on whose equality the round trip relies.
 */
#include "udf_model/color.h"

#include <gtest/gtest.h>

namespace {

using udf_model::Color;

TEST(ColorText, ReadsLowBitsOfSigned64BitDecimal) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> rgb;
  } cases[] = {
      {"-16777216", 0x000000},
      {"  -16777216\t", 0x000000},
      {"\u00A0-1\u3000", 0xFFFFFF},  // Unicode white space is trimmed too
      {"0", 0x000000},
      {"-1", 0xFFFFFF},
      {"16777215", 0xFFFFFF},
      {"+255", 0x0000FF},
      {"-16711936", 0x00FF00},  // 0xFF00FF00
      {"4294967295", 0xFFFFFF},
      {"9223372036854775807", 0xFFFFFF},
      {"-9223372036854775808", 0x000000},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"- 1", std::nullopt},
      {"1 2", std::nullopt},
      {"\u200B1", std::nullopt},  // zero-width space is not white space
  };
  for (const auto& c : cases) {
    const auto color = Color::from_udf_int(c.text);
    // Has to end the test on a mismatch, since a colour where none is expected would lead to
    // reading an empty c.rgb below.
    ASSERT_EQ(color.has_value(), c.rgb.has_value()) << c.text;
    if (color) {
      EXPECT_EQ(color->rgb(), *c.rgb) << c.text;
    }
  }
}

TEST(ColorText, WritesNegativeArgbWithFullAlpha) {
  EXPECT_EQ(udf_model::color_to_udf_int(Color::black()), "-16777216");
  EXPECT_EQ(udf_model::color_to_udf_int(Color::white()), "-1");
  // 0xFF123456 as a signed 32-bit number is 1193046 - 16777216 = -15584170.
  EXPECT_EQ(udf_model::color_to_udf_int(Color(0x123456)), "-15584170");
  EXPECT_EQ(udf_model::color_to_udf_int(Color(0xFF0000)), "-65536");
}

TEST(ColorText, EveryChannelValueRoundTrips) {
  for (std::uint32_t v = 0; v <= 0xFF; ++v) {
    for (const std::uint32_t rgb : {v, v << 8, v << 16, v * 0x010101u, v ^ 0xA5C3E7u}) {
      const std::string text = udf_model::color_to_udf_int(Color(rgb));
      // Full alpha sets the sign bit, so the number lies between -16777216 and -1.
      ASSERT_EQ(text[0], '-') << text;
      EXPECT_EQ(Color::from_udf_int(text), Color(rgb)) << text;
    }
  }
}

TEST(ColorValue, KeepsOnlyTheColourBits) {
  EXPECT_EQ(Color(0xFF123456).rgb(), 0x123456u);
  EXPECT_EQ(Color(0xFF123456), Color(0x123456));
  EXPECT_EQ(Color(), Color::black());
}

}  // namespace
