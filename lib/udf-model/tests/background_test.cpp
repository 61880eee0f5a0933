/*
 * Tests how build_bg_image_attrs turns a picture source or data and four margins into attributes.
 * The margins go in as centimetres and come out as text in whole points, and without a usable
 * picture there is no result at all.
 */
#include "udf_model/background.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using udf_model::AttrMap;
using udf_model::build_bg_image_attrs;

AttrMap margins(const char* left, const char* right, const char* up, const char* bottom) {
  return {{"bgImageLeftMargin", left},
          {"bgImageRigtMargin", right},
          {"bgImageUpMargin", up},
          {"bgImageBottomMargin", bottom}};
}

AttrMap with(AttrMap map, const char* key, const char* value) {
  // emplace does not replace an existing key, so this can add the picture to a margin map but not
  // change a margin.
  map.emplace(key, value);
  return map;
}

TEST(BackgroundImage, SourceWinsOverDataAndBothAreTrimmed) {
  const AttrMap zero = margins("0", "0", "0", "0");
  EXPECT_EQ(build_bg_image_attrs(" resources/modules/3/1.png\n", "abc", 0, 0, 0, 0),
            with(zero, "bgImageSource", "resources/modules/3/1.png"));
  EXPECT_EQ(build_bg_image_attrs("  ", "abc", 0, 0, 0, 0), with(zero, "bgImageData", "abc"));
  EXPECT_EQ(build_bg_image_attrs("", "\tiVBOR== ", 0, 0, 0, 0), with(zero, "bgImageData", "iVBOR=="));
  EXPECT_EQ(build_bg_image_attrs("", "", 1, 1, 1, 1), std::nullopt);
  // A no-break space counts as blank too, so both inputs are empty after trimming.
  EXPECT_EQ(build_bg_image_attrs(" ", "\u00A0", 1, 1, 1, 1), std::nullopt);
}

TEST(BackgroundImage, MarginsAreWholePointsTruncatedAndNeverNegative) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // 1 cm is 28.35 points and gives 28, 10 cm is 283.46 and gives 283, and 0.5 cm is 14.17 and
  // gives 14.
  EXPECT_EQ(build_bg_image_attrs("s", "", 1, -1, 10, 0.5f), with(margins("28", "0", "283", "14"), "bgImageSource", "s"));
  // The factor is 28.346457 at single precision: 127 cm comes out just below 3600.
  EXPECT_EQ(build_bg_image_attrs("s", "", 127, -0.0f, nan, -1e30f), with(margins("3599", "0", "0", "0"), "bgImageSource", "s"));

  // Huge values keep all their digits instead of wrapping through an integer type.
  const auto huge = build_bg_image_attrs("s", "", 1e30f, std::numeric_limits<float>::infinity(), 0, 0);
  ASSERT_TRUE(huge.has_value());
  const std::string& left = huge->at("bgImageLeftMargin");
  // 1e30 times 28.346457 is about 2.8e31, a number of 32 digits.
  EXPECT_EQ(left.size(), 32u);
  EXPECT_EQ(left.substr(0, 8), "28346456");
  EXPECT_EQ(left.find_first_not_of("0123456789"), std::string::npos);
  const std::string& right = huge->at("bgImageRigtMargin");
  // The largest finite double has 309 digits; infinity must come out as digits too, not as a word.
  EXPECT_EQ(right.size(), 309u);
  EXPECT_EQ(right.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
