/*
 * Tests formatting and parsing of numbers as text. Formatting is compared with fixed expected
 * strings. Floating-point parsing is checked against tables, against round trips of random bit
 * patterns and against the C library's strtod and strtof, mostly bit by bit so that the last
 * mantissa bit and the sign of zero count. Integer parsing is tested at the limits of its types.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(FormatShortest, PositionalShortestRoundTrip) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {20.0, "20"},
      {42.52, "42.52"},
      {0.5, "0.5"},
      {-3.25, "-3.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e20, "100000000000000000000"},
      {1e-7, "0.0000001"},
      {28.346457, "28.346457"},
      {0.0, "0"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  // Both zeros are in the table because shortest formatting keeps the minus sign of -0.0, unlike
  // fixed formatting, which drops it.
  for (const auto& c : cases) EXPECT_EQ(base::format_shortest(c.value), c.text) << c.text;
  EXPECT_EQ(base::format_shortest(std::nan("")), "nan");
  // The extremes are written out in full, without an exponent.
  const std::string max = base::format_shortest(std::numeric_limits<double>::max());
  // The largest double is about 1.8 × 10^308, so it has 309 integer digits and no point.
  EXPECT_EQ(max.size(), 309u);
  EXPECT_EQ(max.find('e'), std::string::npos);
  const std::string tiny = base::format_shortest(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.substr(0, 2), "0.");
  // The smallest subnormal is about 4.94 × 10^-324, but the single digit 5 is enough to identify
  // it.
  EXPECT_EQ(tiny.back(), '5');
  EXPECT_EQ(tiny.find('e'), std::string::npos);
}

TEST(FormatShortest, FloatIsShortestForFloat) {
  // Needs the float overload: widened to double, 42.52f is 42.5200004... and its shortest text
  // would be longer.
  EXPECT_EQ(base::format_shortest(42.52f), "42.52");
  EXPECT_EQ(base::format_shortest(28.346457f), "28.346457");
  // Of equally short texts the exact value wins.
  EXPECT_EQ(base::format_shortest(1e30f), "1000000015047466219876688855040");
  EXPECT_EQ(base::format_shortest(-0.0f), "-0");
}

// Ties occur only for values that binary can hold exactly: 0.25 gives 0.2 and 0.125 gives 0.12.
// 0.35 is stored slightly below its decimal text and gives 0.3, while 10.55 is stored slightly
// above and gives 10.6. The last rows cover the clamp, with -3 decimals treated as 0 and 40 as 9.
TEST(FormatFixed, RoundsTheExactValueTiesToEven) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {2.5, 0, "2"},          {3.5, 0, "4"},          {-2.5, 0, "-2"},      {0.5, 0, "0"},
      {1.5, 0, "2"},          {100.0, 0, "100"},      {1.4, 0, "1"},        {2.6, 0, "3"},
      {0.25, 1, "0.2"},       {0.75, 1, "0.8"},       {0.35, 1, "0.3"},     {50.0, 1, "50.0"},
      {10.45, 1, "10.4"},     {10.55, 1, "10.6"},     {120.0, 1, "120.0"},  {-0.04, 1, "0.0"},
      {-0.0, 0, "0"},         {1e20, 0, "100000000000000000000"},          {0.125, 2, "0.12"},
      {std::numeric_limits<double>::max(), 0, nullptr},
      {std::numeric_limits<double>::infinity(), 1, "inf"}, {std::nan(""), 0, "nan"},
      {7.0, -3, "7"},         {1.0, 40, "1.000000000"},
  };
  for (const auto& c : cases) {
    const std::string text = base::format_fixed(c.value, c.decimals);
    // A null text marks the largest double, for which only the length is compared.
    if (c.text == nullptr) {
      EXPECT_EQ(text.size(), 309u) << c.value;  // every integer digit, no point
    } else {
      EXPECT_EQ(text, c.text) << c.value << " with " << c.decimals;
    }
  }
  // A float converts to double exactly, so float sizes round as stored.
  EXPECT_EQ(base::format_fixed(12.25f, 1), "12.2");
  EXPECT_EQ(base::format_fixed(10.35f, 1), "10.4");  // stored as 10.3500003814...
}

// Overflow and underflow count as valid input and give infinity and zero. Spaces, decimal commas,
// hexadecimal, a doubled sign and an exponent without digits make the whole text invalid.
TEST(ParseNumber, Grammar) {
  struct Case {
    const char* text;
    bool valid;
    double value;
  };
  const Case cases[] = {
      {"0", true, 0},          {"5", true, 5},           {"5.", true, 5},
      {".5", true, 0.5},       {"+1.5", true, 1.5},      {"-1.5", true, -1.5},
      {"1e3", true, 1000},     {"1E+3", true, 1000},     {"25e-1", true, 2.5},
      {"00012.50", true, 12.5}, {"1e400", true, HUGE_VAL}, {"-1e400", true, -HUGE_VAL},
      {"1e-400", true, 0},     {"inf", true, HUGE_VAL},  {"-Infinity", true, -HUGE_VAL},
      {"", false, 0},          {".", false, 0},          {"-", false, 0},
      {"e5", false, 0},        {"1e", false, 0},         {"1e+", false, 0},
      {" 1", false, 0},        {"1 ", false, 0},         {"1,5", false, 0},
      {"0x10", false, 0},      {"1.2.3", false, 0},      {"++1", false, 0},
      {"infinit", false, 0},   {"1e99999999999999999999", true, HUGE_VAL},
  };
  for (const auto& c : cases) {
    const auto v = base::parse_f64(c.text);
    // Must stop the test on a mismatch, because the value is dereferenced next.
    ASSERT_EQ(v.has_value(), c.valid) << '"' << c.text << '"';
    if (c.valid) {
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
  EXPECT_TRUE(std::isnan(*base::parse_f64("NaN")));
  EXPECT_TRUE(std::isnan(*base::parse_f32("-nan")));
  // 0.0 and -0.0 compare equal, so only the sign bit shows that the minus sign was kept.
  EXPECT_TRUE(std::signbit(*base::parse_f64("-0")));
  EXPECT_TRUE(std::signbit(*base::parse_f32("-0.0e5")));
}

// Values at or right beside a rounding boundary, plus ordinary ones. Each text is parsed both as
// double and as float, so the extreme doubles also test float overflow to infinity and underflow
// to zero.
TEST(ParseNumber, HardRoundingCases) {
  const char* cases[] = {
      "9007199254740993",                     // halfway between two doubles, ties to even
      "9007199254740993.0000000000000000001",  // just above halfway
      "2.2250738585072011e-308",              // largest subnormal region
      "2.2250738585072014e-308",              // smallest normal
      "4.9406564584124654e-324",              // smallest subnormal
      "2.4703282292062327e-324",              // just below half the smallest subnormal
      "2.4703282292062328e-324",              // just above
      "1.7976931348623157e308",
      "1.7976931348623158e308",  // rounds to max
      "1.7976931348623159e308",  // rounds to infinity
      "0.1", "0.3", "123456789012345678901234567890", "3.14159265358979323846264338327950288",
      "7.038531e-26", "1e23", "8.41e21", "5e-324", "3.4028235677973366e38", "1.17549435e-38",
  };
  for (const char* text : cases) {
    const double expect_d = std::strtod(text, nullptr);
    const float expect_f = std::strtof(text, nullptr);
    // Comparing bit patterns is stricter than ==, which would accept a zero with the wrong sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*base::parse_f64(text)), std::bit_cast<std::uint64_t>(expect_d)) << text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*base::parse_f32(text)), std::bit_cast<std::uint32_t>(expect_f)) << text;
  }
}

// Our parser against the C library's correctly rounded one (the tests run in
// the "C" locale), on the
// shortest text of random doubles and floats and on random decimal strings
// (many digits, exponents across the whole range).
TEST(ParseNumber, AgreesWithCLibrary) {
  // The fixed seed makes each run use the same sequence, so a failure can be repeated.
  std::mt19937_64 rng(20261217);
  for (int i = 0; i < 50000; ++i) {
    const double d = std::bit_cast<double>(rng());
    // Random bits also form infinities and NaNs. They are skipped, since the bits of a NaN would
    // not survive the trip through text.
    if (!std::isfinite(d)) continue;
    char buf[64];
    // Without a format argument to_chars picks the shorter of fixed and scientific notation, so
    // this also feeds exponents to the parser.
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    const auto parsed = base::parse_f64(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    ASSERT_TRUE(parsed);
    // The shortest text identifies exactly one double, so a correct parser must return the
    // original bits.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(d)) << buf;
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (!std::isfinite(f)) continue;
    const auto rf = std::to_chars(buf, buf + sizeof buf, f);
    const auto parsed_f = base::parse_f32(std::string_view(buf, static_cast<std::size_t>(rf.ptr - buf)));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(*parsed_f), std::bit_cast<std::uint32_t>(f)) << buf;
  }
  // With up to 40 digits, these exponents reach past both ends of the double range, so overflow,
  // subnormals and underflow to zero all come up.
  std::uniform_int_distribution<int> ndigits(1, 40), exp(-360, 320), digit(0, 9);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int n = ndigits(rng);
    for (int k = 0; k < n; ++k) text.push_back(static_cast<char>('0' + digit(rng)));
    // The remainder is below the size, so the point goes before some digit and at least one digit
    // follows it. The string has one digit or more, so the divisor is not zero.
    if (rng() & 1) text.insert(text.begin() + static_cast<long>(rng() % text.size()), '.');
    text += "e" + std::to_string(exp(rng));
    const double expect_d = std::strtod(text.c_str(), nullptr);
    const float expect_f = std::strtof(text.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*base::parse_f64(text)), std::bit_cast<std::uint64_t>(expect_d)) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(*base::parse_f32(text)), std::bit_cast<std::uint32_t>(expect_f)) << text;
  }
}

TEST(ParseNumber, VeryLongMantissaKeepsItsTail) {
  // 1000 digits: the nonzero tail decides between two doubles.
  std::string halfway = "9007199254740993" + std::string(990, '0');
  std::string above = halfway;
  // This last digit lies beyond the 800 digits the parser stores, so it can act only through the
  // flag for dropped nonzero digits.
  above.back() = '1';
  halfway += "e-990";
  above += "e-990";
  // The exact value is 2^53 + 1, midway between two doubles, and the tie goes to the even
  // mantissa. In the second text the tiny excess breaks the tie upwards.
  EXPECT_EQ(*base::parse_f64(halfway), 9007199254740992.0);
  EXPECT_EQ(*base::parse_f64(above), 9007199254740994.0);
}

// Covers the smallest and largest value of several integer types and the first value beyond some
// of them, which must give nullopt rather than wrap or saturate.
TEST(ParseInt, Table) {
  EXPECT_EQ(base::parse_int<int>("42"), 42);
  EXPECT_EQ(base::parse_int<int>("+42"), 42);
  EXPECT_EQ(base::parse_int<int>("-2147483648"), std::numeric_limits<int>::min());
  EXPECT_EQ(base::parse_int<int>("2147483647"), std::numeric_limits<int>::max());
  EXPECT_EQ(base::parse_int<int>("2147483648"), std::nullopt);
  EXPECT_EQ(base::parse_int<int>("-2147483649"), std::nullopt);
  EXPECT_EQ(base::parse_int<std::uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(base::parse_int<std::uint32_t>("4294967296"), std::nullopt);
  // An unsigned type takes no minus sign, even where the value would be zero.
  EXPECT_EQ(base::parse_int<std::uint32_t>("-0"), std::nullopt);
  EXPECT_EQ(base::parse_int<std::int64_t>("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(base::parse_int<std::uint64_t>("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  // A lone sign, spaces, a decimal point, a hexadecimal prefix and a digit from outside ASCII are
  // each rejected, so nothing is parsed in part.
  for (const char* bad : {"", "+", "-", " 1", "1 ", "1.0", "0x1", "١"}) EXPECT_EQ(base::parse_int<int>(bad), std::nullopt) << bad;
  EXPECT_EQ(base::parse_int<int>("0007"), 7);
}

}  // namespace
