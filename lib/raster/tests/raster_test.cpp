// Coverage of small hand-made outlines whose exact answer is known: sampling
// rows, winding, implied points, bounds, and what the rasteriser refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace {

using font::OutlinePoint;
using raster::GlyphBitmap;

// Contours in the shape font::Outline keeps them.
struct Shape {
  std::vector<OutlinePoint> points;
  std::vector<std::uint32_t> ends;

  Shape& contour(std::vector<OutlinePoint> contour) {
    points.insert(points.end(), contour.begin(), contour.end());
    ends.push_back(static_cast<std::uint32_t>(points.size()));
    return *this;
  }
  // An axis-aligned rectangle of on-curve points, counter-clockwise (y up)
  // unless `clockwise`.
  Shape& rect(float x0, float y0, float x1, float y1, bool clockwise = false) {
    if (clockwise) return contour({{x0, y0, true}, {x0, y1, true}, {x1, y1, true}, {x1, y0, true}});
    return contour({{x0, y0, true}, {x1, y0, true}, {x1, y1, true}, {x0, y1, true}});
  }
  GlyphBitmap draw(std::uint16_t units_per_em, float size_px) const {
    return raster::rasterize(points, ends, units_per_em, size_px);
  }
};

std::string rows(const GlyphBitmap& b) {
  std::string out;
  for (std::uint32_t r = 0; r < b.height; ++r) {
    for (std::uint32_t c = 0; c < b.width; ++c) out += std::to_string(b.at(c, r)) + (c + 1 < b.width ? " " : "");
    out += "\n";
  }
  return out;
}

// An eleven-point contour of on- and off-curve points, drawable but for
// one coordinate of point `bad` set to `value`.
Shape many_points(std::size_t bad, bool x, float value) {
  std::vector<font::OutlinePoint> points = {{0, 0, true},  {3, 1, false}, {5, 0, true},  {7, 2, false},
                                            {8, 5, false}, {9, 7, true},  {7, 9, false}, {4, 8, true},
                                            {2, 9, false}, {1, 6, false}, {0, 3, true}};
  (x ? points[bad].x : points[bad].y) = value;
  Shape shape;
  shape.contour(points);
  return shape;
}

TEST(Rasterize, NothingToDrawGivesTheEmptyBitmap) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Shape shape;
    std::uint16_t units_per_em;
    float size_px;
  };
  const Case cases[] = {
      {"no contours", Shape{}, 1000, 12},
      {"units per em 0", Shape{}.rect(0, 0, 10, 10), 0, 12},
      {"NaN size", Shape{}.rect(0, 0, 10, 10), 1000, nan},
      {"infinite size", Shape{}.rect(0, 0, 10, 10), 1000, inf},
      {"size that overflows", Shape{}.rect(0, 0, 30000, 30000), 1, 3e38f},
      {"NaN coordinate", Shape{}.contour({{0, 0, true}, {nan, 5, true}, {5, 5, true}}), 10, 10},
      {"infinite coordinate", Shape{}.contour({{0, 0, true}, {5, -inf, true}, {5, 5, true}}), 10, 10},
      {"only empty contours", Shape{}.contour({}).contour({}), 10, 10},
      // Long contours are checked four points at a time: a bad coordinate
      // in every slot of such a group, and after it.
      {"NaN x among many points", many_points(5, true, nan), 10, 10},
      {"NaN y among many points", many_points(6, false, nan), 10, 10},
      {"infinite x among many points", many_points(7, true, -inf), 10, 10},
      {"infinite y among many points", many_points(4, false, inf), 10, 10},
      {"coordinate past the drawable range among many points", many_points(1, true, 2e30f), 1, 1},
      {"coordinate past the drawable range, last point", many_points(10, false, -2e30f), 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.shape.draw(c.units_per_em, c.size_px), GlyphBitmap{}) << c.what;
  }
  EXPECT_FALSE(many_points(5, true, 5).draw(10, 10).empty());
  EXPECT_FALSE(many_points(10, false, 1e29f).draw(1, 1).empty());
}

// Rectangles at one pixel per unit: rows are sampled on four sub-scanlines,
// columns covered exactly.
TEST(Rasterize, RectangleCoverage) {
  struct Case {
    const char* what;
    float x0, y0, x1, y1;  // font units, y up
    std::int32_t left, top;
    const char* expected;
  };
  const Case cases[] = {
      {"whole pixels", 0, 0, 2, 2, 0, -2, "255 255\n255 255\n"},
      {"half columns at both sides", 0.5f, 0, 2.5f, 1, 0, -1, "128 255 128\n"},
      {"inside one pixel", 0.25f, 0, 0.75f, 1, 0, -1, "128\n"},
      // Rows 0.125, 0.375, 0.625, 0.875 below the top: a band from 0.125 to
      // 0.625 holds the sample on its upper end but not the one on its lower.
      {"sample on the upper end counts, on the lower does not", 0, -0.625f, 1, -0.125f, 0, 0, "128\n"},
      {"a band between two samples is missed", 0, -0.3f, 1, -0.2f, 0, 0, "0\n"},
      {"negative coordinates", -3, -1, -1, 1, -3, -1, "255 255\n255 255\n"},
  };
  for (const Case& c : cases) {
    const GlyphBitmap b = Shape{}.rect(c.x0, c.y0, c.x1, c.y1).draw(10, 10);
    EXPECT_EQ(b.left, c.left) << c.what;
    EXPECT_EQ(b.top, c.top) << c.what;
    EXPECT_EQ(rows(b), c.expected) << c.what;
  }
}

TEST(Rasterize, NonzeroWinding) {
  struct Case {
    const char* what;
    Shape shape;
    const char* expected;
  };
  const Case cases[] = {
      {"clockwise fills like counter-clockwise", Shape{}.rect(0, 0, 3, 1, true), "255 255 255\n"},
      {"overlapping contours of one direction do not cancel",
       Shape{}.rect(0, 0, 2, 1).rect(1, 0, 3, 1), "255 255 255\n"},
      {"three layers clamp at full coverage", Shape{}.rect(0, 0, 3, 1).rect(0, 0, 3, 1).rect(0, 0, 3, 1),
       "255 255 255\n"},
      {"an opposite inner contour cuts a hole", Shape{}.rect(0, 0, 3, 1).rect(1, 0, 2, 1, true), "255 0 255\n"},
      {"a same-direction inner contour does not", Shape{}.rect(0, 0, 3, 1).rect(1, 0, 2, 1), "255 255 255\n"},
      {"two opposite contours side by side both fill", Shape{}.rect(0, 0, 1, 1).rect(2, 0, 3, 1, true),
       "255 0 255\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(rows(c.shape.draw(10, 10)), c.expected) << c.what;
}

TEST(Rasterize, OffCurveOnlyContourIsAClosedChainOfCurves) {
  // Four control points at the corners: the implied points are the side
  // midpoints, including the one between the last and the first point.
  const Shape implied = Shape{}.contour({{0, 0, false}, {40, 0, false}, {40, 40, false}, {0, 40, false}});
  const Shape stated = Shape{}.contour({{20, 0, true},
                                        {40, 0, false},
                                        {40, 20, true},
                                        {40, 40, false},
                                        {20, 40, true},
                                        {0, 40, false},
                                        {0, 20, true},
                                        {0, 0, false}});
  const GlyphBitmap a = implied.draw(40, 40);
  EXPECT_EQ(a, stated.draw(40, 40));
  // A round shape: its middle is full, its corners empty, and it is
  // symmetric under both flips (to float rounding of the crossings).
  ASSERT_EQ(a.width, 40u);
  ASSERT_EQ(a.height, 40u);
  EXPECT_EQ(a.at(20, 20), 255);
  EXPECT_EQ(a.at(0, 0), 0);
  EXPECT_EQ(a.at(39, 39), 0);
  for (std::uint32_t r = 0; r < 40; ++r) {
    for (std::uint32_t c = 0; c < 40; ++c) {
      ASSERT_LE(std::abs(a.at(c, r) - a.at(39 - c, r)), 1) << c << "," << r;
      ASSERT_LE(std::abs(a.at(c, r) - a.at(c, 39 - r)), 1) << c << "," << r;
    }
  }
}

TEST(Rasterize, BoundsAndSizes) {
  // A single-point contour widens the box but draws nothing.
  const GlyphBitmap widened = Shape{}.rect(0, 0, 1, 1).contour({{4, -2, true}}).draw(10, 10);
  EXPECT_EQ(widened.width, 4u);
  EXPECT_EQ(widened.height, 3u);
  EXPECT_EQ(rows(widened), "255 0 0 0\n0 0 0 0\n0 0 0 0\n");

  // A glyph smaller than a pixel still has one.
  const GlyphBitmap tiny = Shape{}.rect(0, 0, 1, 1).draw(1000, 12);
  EXPECT_EQ(tiny.width, 1u);
  EXPECT_EQ(tiny.height, 1u);
  EXPECT_EQ(tiny.left, 0);
  EXPECT_EQ(tiny.top, -1);

  // Size 0 puts every point on the origin: one empty pixel.
  const GlyphBitmap zero = Shape{}.rect(0, 0, 10, 10).draw(10, 0);
  EXPECT_EQ(rows(zero), "0\n");

  // The em scales: 1000 units at 12 px.
  const GlyphBitmap scaled = Shape{}.rect(0, 0, 500, 250).draw(1000, 12);
  EXPECT_EQ(scaled.width, 6u);
  EXPECT_EQ(scaled.height, 3u);
  EXPECT_EQ(scaled.top, -3);
}

TEST(Rasterize, HugeGlyphsAreCutToTheLargestBitmap) {
  // Far beyond the largest bitmap on both axes: the top-left part is kept at
  // its exact place, spans running past the right edge are cut to it.
  const GlyphBitmap huge = Shape{}.rect(-0.5f, -1e6f, 1e6f, 0).draw(1, 1);
  EXPECT_EQ(huge.left, -1);
  EXPECT_EQ(huge.top, 0);
  EXPECT_EQ(huge.width, raster::kMaxBitmapSide);
  EXPECT_EQ(huge.height, raster::kMaxBitmapPixels / raster::kMaxBitmapSide);
  ASSERT_EQ(huge.coverage.size(), std::size_t{raster::kMaxBitmapPixels});
  EXPECT_EQ(huge.at(0, 0), 128);
  EXPECT_EQ(huge.at(1, 0), 255);
  EXPECT_EQ(huge.at(huge.width - 1, huge.height - 1), 255);

  // Points at the ends of the float range: saturated bounds, no crash.
  const GlyphBitmap far = Shape{}.rect(-1e29f, -1e29f, 1e29f, 1e29f).draw(1, 1);
  EXPECT_EQ(far.left, std::numeric_limits<std::int32_t>::min());
  EXPECT_LE(far.coverage.size(), std::size_t{raster::kMaxBitmapPixels});
}

TEST(Rasterize, OutlinesBeyondAnyGlyphAreRefused) {
  // A zigzag running the full height of the largest bitmap thousands of
  // times: billions of crossings. Refused at once instead of scanned.
  Shape zigzag;
  std::vector<OutlinePoint> teeth;
  for (int i = 0; i < 20000; ++i) teeth.push_back({static_cast<float>(i % 2 == 0 ? i : i - 1), i % 2 == 0 ? 0.0f : 8000.0f, true});
  zigzag.contour(teeth);
  EXPECT_EQ(zigzag.draw(1, 1), GlyphBitmap{});

  Shape too_many;
  too_many.contour(std::vector<OutlinePoint>(70000, OutlinePoint{1, 1, true}));
  EXPECT_EQ(too_many.draw(10, 10), GlyphBitmap{});
}

// A glyph too large for one pass is scanned in bands of rows; every band
// must match the same glyph drawn small enough for one pass, scaled by
// whole pixels.
TEST(Rasterize, LargeGlyphsScanInBandsWithoutSeams) {
  // Rectangles and a hole on pixel boundaries at 1 px per unit and at
  // 64 px per unit cover exactly the same pixel blocks.
  const Shape shape = Shape{}.rect(0, 0, 10, 12).rect(3, 3, 7, 9, true).rect(12, 2, 14, 11);
  const GlyphBitmap small = shape.draw(1, 1);
  const GlyphBitmap large = shape.draw(1, 64);
  ASSERT_EQ(large.width, small.width * 64);
  ASSERT_EQ(large.height, small.height * 64);
  for (std::uint32_t r = 0; r < large.height; ++r) {
    for (std::uint32_t c = 0; c < large.width; ++c) {
      ASSERT_EQ(large.at(c, r), small.at(c / 64, r / 64)) << c << "," << r;
    }
  }
}

TEST(Rasterize, ContourEndsOutsideThePointsAreCut) {
  const Shape square = Shape{}.rect(0, 0, 2, 2);
  const std::vector<std::uint32_t> past_end = {4, 9};
  const std::vector<std::uint32_t> backwards = {4, 2};
  EXPECT_EQ(raster::rasterize(square.points, past_end, 2, 2), square.draw(2, 2));
  EXPECT_EQ(raster::rasterize(square.points, backwards, 2, 2), square.draw(2, 2));
}

}  // namespace
