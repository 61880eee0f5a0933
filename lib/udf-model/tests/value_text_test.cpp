/*
 * Fixes how numbers, lengths, flags and integer codes are written to and read from file text. The
 * formatting tests share their tables with the engine module check, and the round trip feeds the
 * writer's output to the matching reader. The parsing tests put several readers side by side on
 * one input, because they differ mainly in width and in what they do out of range. Unreadable
 * numbers give nullopt, so a caller can tell them from a real zero.
 */
#include "udf_model/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/number_text.h"
#include "number_cases.h"

namespace {

using udf_model::format_number;

// The table includes values that do not read back as themselves: NaN and negative zero become "0",
// and infinity takes the text of the largest finite double.
TEST(NumberText, DoublesTable) {
  for (const auto& c : udf_model_cases::kDoubleCases) {
    EXPECT_EQ(format_number(c.value), c.text) << "value " << c.value;
  }
  EXPECT_EQ(format_number(-std::numeric_limits<double>::infinity()),
            std::string("-") + udf_model_cases::kDoubleMaxText);
}

// The overload has to work on the float itself. Widened to double, 42.52f would need further
// digits to be exact, and the text would no longer be "42.52".
TEST(NumberText, FloatsAreShortestAtSinglePrecision) {
  for (const auto& c : udf_model_cases::kFloatCases) {
    EXPECT_EQ(format_number(c.value), c.text) << "value " << c.value;
  }
}

// Every finite value reads back exactly at its own precision, in positional
// notation only.
TEST(NumberText, RoundTripsWithoutExponent) {
  // 0.1 + 0.2 is not the double nearest to 0.3, so it needs 17 digits: a writer that rounds to
  // fewer would read back as another value. The smallest subnormal tests the longest run of
  // leading zeros.
  const double doubles[] = {42.52, 1e-300, 123456789.123, 2.5e15, -1e22, 0.1 + 0.2,
                            std::numeric_limits<double>::denorm_min()};
  for (double v : doubles) {
    const std::string text = format_number(v);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(udf_model::parse_page_length(text), v) << text;
  }
  // These go through parse_length, which reads at single precision. Near the limits, 3.4e38f is
  // still below the float maximum, and denorm_min is the smallest positive float.
  const float floats[] = {42.52f, 1e-38f, 3.4e38f, 16777216.0f, 0.1f, -7.25f,
                          std::numeric_limits<float>::denorm_min()};
  for (float v : floats) {
    const std::string text = format_number(v);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(udf_model::parse_length(text), v) << text;
  }
}

// The functions add to the end of the string and leave what is there. The last number is the
// largest 64-bit unsigned value, which a conversion through a signed type or a double would spoil.
TEST(NumberText, AppendsToExistingText) {
  std::string out = "x=";
  udf_model::append_number(out, 20.0);
  out += ',';
  udf_model::append_number(out, 0.5f);
  out += ',';
  udf_model::append_decimal(out, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(out, "x=20,0.5,18446744073709551615");
}

// The writer leaves out lengths whose thousandths round to zero.
TEST(NumberText, ThousandthsRoundHalfAwayAndSaturate) {
  // 0.0005f times 1000 is about 0.5 and rounds away from zero to 1, while 0.0004f gives 0.4 and
  // becomes 0. 1e30f times 1000 is far outside the 64-bit range, so it has to be clamped before
  // the conversion, which would otherwise be undefined. NaN gives 0.
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
  constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
  const struct {
    float value;
    std::int64_t expect;
  } cases[] = {
      {0.0004f, 0}, {0.0005f, 1},  {-0.0005f, -1},     {-0.0004f, 0},   {12.0f, 12000},
      {0.0f, 0},    {-0.0f, 0},    {1e30f, i64max},    {-1e30f, i64min}, {inf, i64max},
      {-inf, i64min}, {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(udf_model::thousandths(c.value), c.expect) << c.value;
}

// Both readers take the same syntax, exponents included, and differ in range: 1e39 is a finite
// double but exceeds the float maximum of about 3.4e38. Overflow gives nullopt, not infinity, and
// blanks are not trimmed here.
TEST(LengthText, ReadsFiniteNumbersOfTheirWidth) {
  const struct {
    const char* text;
    std::optional<double> page;  // 64-bit
    std::optional<float> other;  // 32-bit
  } cases[] = {
      {"42.52", 42.52, 42.52f},
      {"+1.5", 1.5, 1.5f},
      {"-2", -2.0, -2.0f},
      {"1e3", 1000.0, 1000.0f},
      {".5", 0.5, 0.5f},
      {"1e39", 1e39, std::nullopt},  // beyond the float range
      {"1e309", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"-Infinity", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"1 ", std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt},  // decimal comma
      {"0x10", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(udf_model::parse_page_length(c.text), c.page) << c.text;
    EXPECT_EQ(udf_model::parse_length(c.text), c.other) << c.text;
  }
}

// There is no third answer for malformed text: whatever is not exactly "true" reads as false.
TEST(FlagText, OnlyExactTrueIsSet) {
  EXPECT_TRUE(udf_model::parse_flag("true"));
  for (const char* text : {"TRUE", "True", " true", "true ", "1", "yes", "", "false"}) {
    EXPECT_FALSE(udf_model::parse_flag(text)) << text;
  }
}

// Each reader refuses a value above its own maximum instead of cutting it down: 256 fails for 8
// bits but passes for 16. A minus sign is refused even for "-0".
TEST(IntegerText, UnsignedDecimalsFitTheirWidth) {
  using udf_model::Offset;
  const struct {
    const char* text;
    std::optional<std::uint8_t> small;
    std::optional<std::uint16_t> columns;
    std::optional<Offset> offset;
  } cases[] = {
      {"0", 0, 0, 0},
      {"+7", 7, 7, 7},
      {"255", 255, 255, 255},
      {"256", std::nullopt, 256, 256},
      {"65535", std::nullopt, 65535, 65535},
      {"65536", std::nullopt, std::nullopt, 65536},
      {"18446744073709551615", std::nullopt, std::nullopt, std::numeric_limits<Offset>::max()},
      {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
      {"-0", std::nullopt, std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt, std::nullopt},
      {"0x1", std::nullopt, std::nullopt, std::nullopt},
  };
  // The rows near 18446744073709551615 hold only for a 64-bit Offset, so a narrower build stops
  // here instead of failing case by case.
  static_assert(sizeof(Offset) == 8, "the native build has 64-bit offsets");
  for (const auto& c : cases) {
    EXPECT_EQ(udf_model::parse_small_code(c.text), c.small) << c.text;
    EXPECT_EQ(udf_model::parse_column_count(c.text), c.columns) << c.text;
    EXPECT_EQ(udf_model::parse_offset(c.text), c.offset) << c.text;
  }
}

// Two kinds of bad input are kept apart. A number that fits a signed 64-bit integer but lies
// outside 0 to 3 gives 0, while text that is no such number gives nullopt. The range has to be
// tested before narrowing to 8 bits, as 259 is 256 + 3.
TEST(IntegerText, AlignmentCodesOutsideTheRangeCountAsLeft) {
  const struct {
    const char* text;
    std::optional<std::uint8_t> expect;
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {"+2", 2},
      {"3", 3},
      {"4", 0},
      {"7", 0},
      {"-1", 0},
      {"256", 0},
      {"259", 0},  // would wrap to 3 in 8 bits
      {"9223372036854775807", 0},
      {"-9223372036854775808", 0},
      {"9223372036854775808", std::nullopt},
      {"a", std::nullopt},
      {"", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(udf_model::parse_alignment(c.text), c.expect) << c.text;
}

}  // namespace
