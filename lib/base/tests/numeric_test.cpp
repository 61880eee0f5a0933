/*
 * Pins what the numeric conversions do with input the target type cannot hold: saturating casts
 * stop at the nearest limit and turn NaN into 0, while narrowing to float stops at the largest
 * finite value and keeps NaN. Tables and single checks feed values on, just inside and just past
 * each limit. The tests share only the infinity and NaN constants and can run in any order.
 */
#include "base/numeric.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SaturateCast, FloatToInteger) {
  struct Case {
    double in;
    std::int32_t i32;
    std::uint32_t u32;
    std::int64_t i64;
  };
  constexpr auto i32max = std::numeric_limits<std::int32_t>::max();
  constexpr auto i32min = std::numeric_limits<std::int32_t>::min();
  constexpr auto u32max = std::numeric_limits<std::uint32_t>::max();
  constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
  constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
  // Fractions are cut toward zero, so -2.9 gives -2, and negative input gives 0 when unsigned. The
  // rows near 2^31, 2^32 and 2^63 catch off-by-one range checks. A double cannot hold the int64
  // maximum: converting it rounds up to 2^63, so a check using > instead of >= would let 2^63
  // through to an undefined cast.
  const Case cases[] = {
      {0.0, 0, 0, 0},
      {-0.0, 0, 0, 0},
      {2.9, 2, 2, 2},
      {-2.9, -2, 0, -2},
      {-0.5, 0, 0, 0},
      {kNaN, 0, 0, 0},
      {kInf, i32max, u32max, i64max},
      {-kInf, i32min, 0, i64min},
      {1e20, i32max, u32max, i64max},
      {-1e20, i32min, 0, i64min},
      {2147483647.0, i32max, 2147483647u, 2147483647},
      {2147483648.0, i32max, 2147483648u, 2147483648},
      {-2147483648.0, i32min, 0, -2147483648},
      {-2147483649.0, i32min, 0, -2147483649},
      {4294967296.0, i32max, u32max, 4294967296},
      {9223372036854775808.0, i32max, u32max, i64max},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::saturate_cast<std::int32_t>(c.in), c.i32) << c.in;
    EXPECT_EQ(base::saturate_cast<std::uint32_t>(c.in), c.u32) << c.in;
    EXPECT_EQ(base::saturate_cast<std::int64_t>(c.in), c.i64) << c.in;
  }
  EXPECT_EQ(base::saturate_cast<std::int32_t>(3e9f), i32max);
  EXPECT_EQ(base::saturate_cast<std::uint8_t>(300.0f), 255);
}

TEST(SaturateCast, IntegerToInteger) {
  EXPECT_EQ(base::saturate_cast<std::uint32_t>(std::int64_t{-1}), 0u);
  // The low 32 bits of 2^40 are zero, so plain truncation would give 0 rather than the limit.
  EXPECT_EQ(base::saturate_cast<std::uint32_t>(std::int64_t{1} << 40), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(base::saturate_cast<std::int32_t>(std::uint64_t{1} << 40), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(base::saturate_cast<std::int32_t>(std::int64_t{-1} << 40), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(base::saturate_cast<std::uint16_t>(std::uint64_t{65535}), 65535);
  // A wrapping cast would give 200 - 256 = -56.
  EXPECT_EQ(base::saturate_cast<std::int8_t>(std::uint8_t{200}), 127);
}

TEST(Narrowing, DoubleToFloatStaysFinite) {
  EXPECT_EQ(base::narrow_to_f32(1e300), std::numeric_limits<float>::max());
  EXPECT_EQ(base::narrow_to_f32(-1e300), -std::numeric_limits<float>::max());
  EXPECT_EQ(base::narrow_to_f32(1.5), 1.5f);
  // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(base::narrow_to_f32(kNaN)));
  EXPECT_EQ(base::finite_or(kInf, 7.0), 7.0);
  EXPECT_EQ(base::finite_or(kNaN, 7.0), 7.0);
}

TEST(ClampLoose, InvertedBoundsYieldUpper) {
  EXPECT_EQ(base::clamp_loose(5, 0, 10), 5);
  EXPECT_EQ(base::clamp_loose(-5, 0, 10), 0);
  EXPECT_EQ(base::clamp_loose(50, 0, 10), 10);
  // With the bounds inverted the upper one wins: raising 5 to 20 and then capping at 10 gives 10.
  // std::clamp has undefined behaviour for such bounds.
  EXPECT_EQ(base::clamp_loose(5, 20, 10), 10);
  EXPECT_EQ(base::clamp_loose(50.0f, 20.0f, 10.0f), 10.0f);
}

}  // namespace
