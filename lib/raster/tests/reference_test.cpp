// raster::rasterize against the plain reference rasteriser, byte for byte
// and with the same box, on every glyph of two real faces at several sizes
// and on outlines made to hit the corner cases: curves without on-curve
// points, lone points, overlapping and opposite contours, spans past the
// borders, points exactly on sample lines, and random shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "font/font.h"
#include "raster/raster.h"
#include "reference_rasterizer.h"

namespace {

using font::OutlinePoint;

// The first differing byte, or "" when the bitmaps are the same.
std::string difference(const raster::GlyphBitmap& fast, const raster::GlyphBitmap& plain) {
  if (fast.width != plain.width || fast.height != plain.height || fast.left != plain.left || fast.top != plain.top) {
    return "box " + std::to_string(fast.width) + "x" + std::to_string(fast.height) + " at " +
           std::to_string(fast.left) + "," + std::to_string(fast.top) + ", expected " + std::to_string(plain.width) +
           "x" + std::to_string(plain.height) + " at " + std::to_string(plain.left) + "," + std::to_string(plain.top);
  }
  if (fast.coverage.size() != plain.coverage.size()) return "coverage size";
  for (std::size_t i = 0; i < fast.coverage.size(); ++i) {
    if (fast.coverage[i] != plain.coverage[i]) {
      return "byte at column " + std::to_string(i % fast.width) + ", row " + std::to_string(i / fast.width) + ": " +
             std::to_string(fast.coverage[i]) + ", expected " + std::to_string(plain.coverage[i]);
    }
  }
  return "";
}

std::string compare(std::span<const OutlinePoint> points, std::span<const std::uint32_t> ends,
                    std::uint16_t units_per_em, float size_px) {
  return difference(raster::rasterize(points, ends, units_per_em, size_px),
                    raster_reference::rasterize(points, ends, units_per_em, size_px));
}

TEST(AgainstReference, EveryGlyphOfRealFaces) {
  const char* const faces[] = {
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  };
  const float sizes[] = {8.0f, 12.0f, 11.0f * 150.0f / 72.0f, 72.0f};
  for (const char* path : faces) {
    auto face = font::Font::from_file(path);
    ASSERT_TRUE(face) << path << ": " << face.error().message();
    int compared = 0;
    for (std::uint32_t glyph = 0; glyph < face->num_glyphs(); ++glyph) {
      auto outline = face->outline(static_cast<font::GlyphId>(glyph));
      if (!outline || outline->empty()) continue;
      ++compared;
      for (const float size : sizes) {
        const std::string d = compare(outline->points(), outline->contour_ends(), face->units_per_em(), size);
        ASSERT_EQ(d, "") << path << " glyph " << glyph << " at " << size << " px";
      }
    }
    EXPECT_GT(compared, 1000) << path;
    // One glyph at a size that makes the bitmap too big for one pass.
    auto big = face->outline(face->glyph_for_char(U'@').value());
    ASSERT_TRUE(big);
    EXPECT_EQ(compare(big->points(), big->contour_ends(), face->units_per_em(), 700.0f), "") << path;
  }
}

// Contours in the shape font::Outline keeps them.
struct Shape {
  explicit Shape(const char* name) : what(name) {}

  const char* what;
  std::vector<OutlinePoint> points;
  std::vector<std::uint32_t> ends;
  std::uint16_t units_per_em = 10;
  float size_px = 10;

  Shape& contour(std::vector<OutlinePoint> contour) {
    points.insert(points.end(), contour.begin(), contour.end());
    ends.push_back(static_cast<std::uint32_t>(points.size()));
    return *this;
  }
  Shape& at(std::uint16_t units, float size) {
    units_per_em = units;
    size_px = size;
    return *this;
  }
};

TEST(AgainstReference, CraftedOutlines) {
  const Shape shapes[] = {
      Shape("off-curve points only")
          .contour({{0, 0, false}, {40, 3, false}, {37, 41, false}, {2, 38, false}})
          .at(40, 23),
      Shape("a lone off-curve point").contour({{3, 3, false}}).contour({{0, 0, true}, {5, 0, true}, {5, 7, true}}),
      Shape("two off-curve points").contour({{0, 0, false}, {9, 7, false}}),
      Shape("curve closing on the first point").contour({{0, 0, true}, {10, 0, true}, {10, 10, false}}),
      Shape("single points").contour({{4, 4, true}}).contour({{-3, 9, true}}),
      Shape("single point beside a triangle")
          .contour({{0, 0, true}, {6, 0, true}, {3, 5, true}})
          .contour({{12, -4, true}}),
      Shape("overlapping, one direction")
          .contour({{0, 0, true}, {8, 0, true}, {8, 6, true}, {0, 6, true}})
          .contour({{3.3f, 1.7f, true}, {11.1f, 2.2f, true}, {10.4f, 9.9f, true}, {2.9f, 8.3f, true}}),
      Shape("opposite contour cuts a hole")
          .contour({{0, 0, true}, {10, 0, true}, {10, 10, true}, {0, 10, true}})
          .contour({{2.6f, 2.6f, true}, {2.6f, 7.3f, true}, {7.3f, 7.3f, true}, {7.3f, 2.6f, true}}),
      Shape("opposite contours overlapping partly")
          .contour({{0, 0, true}, {10, 0, false}, {10, 10, true}, {0, 10, true}})
          .contour({{5, 5, true}, {5, 15, true}, {15, 15, false}, {15, 5, true}}),
      Shape("self-intersecting star")
          .contour({{5, 0, true}, {8, 9.5f, true}, {0.2f, 3.6f, true}, {9.8f, 3.6f, true}, {2, 9.5f, true}}),
      Shape("edges on sample lines")
          .contour(
              {{0, -0.125f, true}, {3, -0.125f, true}, {3, -1.375f, true}, {1.5f, -0.875f, true}, {0, -2.625f, true}})
          .at(1, 1),
      Shape("vertices on sample lines")
          .contour({{0, -0.375f, true}, {2.5f, -0.125f, true}, {4, -3.625f, true}})
          .at(1, 1),
      Shape("thinner than a sample spacing").contour({{0, 0, true}, {20, 0.1f, true}, {20, 0.2f, true}}).at(1, 1),
      Shape("spans ending on column borders")
          .contour({{1, 0, true}, {4, 0, true}, {4, -2, true}, {1, -2, true}})
          .at(1, 1),
      Shape("narrow and tall").contour({{0, 0, true}, {0.3f, 0, true}, {0.2f, 50, true}}).at(1, 1),
      Shape("wide and flat").contour({{0, 0, true}, {300, 0.5f, true}, {0, 1.5f, true}}).at(1, 1),
      Shape("sub-pixel glyph").contour({{0, 0, true}, {1, 0, true}, {0, 1, true}}).at(1000, 12),
      Shape("negative coordinates and empty contours")
          .contour({})
          .contour({{-700, -200, true}, {-100, -250, false}, {-50, 300, true}})
          .contour({})
          .at(1000, 30),
      // Float sums depend on their order: these two spans of every sample
      // give 152 added left first and 151 right first.
      Shape("two spans in one pixel, added in x order")
          .contour({{0.10272002965f, -1, true},
                    {0.69302994013f, -1, true},
                    {0.69302994013f, 0, true},
                    {0.10272002965f, 0, true}})
          .contour({{0.81618916988f, -1, true},
                    {0.81999683380f, -1, true},
                    {0.81999683380f, 0, true},
                    {0.81618916988f, 0, true}})
          .at(1, 1),
      // A staircase whose four samples cover different parts of one pixel:
      // 113 added top sample first, 114 bottom first.
      Shape("four samples of one pixel, added top to bottom")
          .contour({{0.248f, 0, true},
                    {0.6724987030f, 0, true},
                    {0.6724987030f, 0.25f, true},
                    {0.9627853632f, 0.25f, true},
                    {0.9627853632f, 0.5f, true},
                    {0.5326709151f, 0.5f, true},
                    {0.5326709151f, 0.75f, true},
                    {0.6044371724f, 0.75f, true},
                    {0.6044371724f, 1, true},
                    {0.248f, 1, true}})
          .at(1, 1),
      // An edge less than 2^-23 high is dropped even where a sample line
      // passes between its ends: that sample is left with an odd number of
      // crossings, and the span past the last one must not count.
      Shape("a nearly horizontal edge through a sample, two chains in the row")
          .contour({{0, -0.125f + 0x1p-26f, true}, {8, -0.125f - 0x1p-26f, true}, {8, -1, true}, {0, -1, true}})
          .at(1, 1),
      Shape("a nearly horizontal edge through a sample, four chains in the row")
          .contour({{0, 0, true}, {0, -1, true}, {1, -0.125f + 0x1p-26f, true}, {9, -0.125f - 0x1p-26f, true},
                    {10, -1, true}, {10, 0, true}})
          .contour({{13, -0.5f, true}})
          .at(1, 1),
      Shape("a nearly horizontal edge through a sample, five chains in the row")
          .contour({{0, 0, true}, {0, -1, true}, {1, -0.125f + 0x1p-26f, true}, {9, -0.125f - 0x1p-26f, true},
                    {10, -1, true}, {10, 0, true}})
          .contour({{12, 0, true}, {12, -1, true}, {13, -1, true}, {13, 0, true}})
          .at(1, 1),
      Shape("coverage above one, clamped")
          .contour({{0, 0, true}, {6, 0, true}, {6, 3, true}, {0, 3, true}})
          .contour({{0, 0, true}, {6, 0, true}, {6, 3, true}, {0, 3, true}})
          .contour({{1, 0, true}, {6, 0, true}, {6, 3, true}, {1, 3, true}}),
  };
  for (const Shape& s : shapes) EXPECT_EQ(compare(s.points, s.ends, s.units_per_em, s.size_px), "") << s.what;

  // Spans past the right and bottom borders: a glyph wider than the largest
  // bitmap keeps its top-left part.
  const Shape wide = Shape("wider than the largest bitmap")
                         .contour({{0, 0, true}, {20000, -30.5f, false}, {9000.3f, -90, true}, {0.5f, -60, true}})
                         .at(1, 1);
  EXPECT_EQ(compare(wide.points, wide.ends, wide.units_per_em, wide.size_px), "") << wide.what;
  const Shape tall = Shape("more pixels than the largest bitmap")
                         .contour({{0, 0, true}, {5000, 0, true}, {4000, -9000, true}, {0, -7000, true}})
                         .at(1, 1);
  EXPECT_EQ(compare(tall.points, tall.ends, tall.units_per_em, tall.size_px), "") << tall.what;

  // Crossings are counted in blocks of 131,072 flattened points, and the
  // chains are built in room of that count. Here 17,000 off-curve points on
  // the baseline flatten into 136,000 points that cross nothing, and the
  // crossings all come after them, in the next block: each must be counted.
  std::vector<OutlinePoint> late;
  for (int i = 0; i < 17000; ++i) late.push_back({static_cast<float>(i) * 0.05f, 0, false});
  for (const OutlinePoint p : {OutlinePoint{900, 0, false}, OutlinePoint{950, 300, false}, OutlinePoint{900, 900, false},
                               OutlinePoint{450, 700, false}, OutlinePoint{0, 900, false}}) {
    late.push_back(p);
  }
  const Shape many = Shape("crossings only after the first block of points").contour(late).at(1000, 40);
  EXPECT_EQ(compare(many.points, many.ends, many.units_per_em, many.size_px), "") << many.what;
}

// Random outlines: polygons and curves of many sizes with points anywhere,
// crossing themselves and each other, on and off the sample lines.
TEST(AgainstReference, RandomOutlines) {
  std::mt19937 random(14);
  std::uniform_int_distribution<int> contours(1, 4);
  std::uniform_int_distribution<int> points(1, 12);
  std::bernoulli_distribution on_curve(0.5);
  std::bernoulli_distribution on_grid(0.2);
  std::uniform_real_distribution<float> size(1.0f, 120.0f);
  for (int n = 0; n < 3000; ++n) {
    // Either anywhere in an em of 1000 units at any size, or on whole units
    // of 1/8 pixel, which puts points on sample lines (odd units) and on
    // column borders (multiples of 8).
    const bool grid = on_grid(random);
    std::uniform_real_distribution<float> coordinate(grid ? -80.0f : -1000.0f, grid ? 80.0f : 1000.0f);
    Shape shape{"random"};
    shape.at(grid ? 64 : 1000, grid ? 8.0f : size(random));
    const int count = contours(random);
    for (int c = 0; c < count; ++c) {
      std::vector<OutlinePoint> contour;
      const int length = points(random);
      for (int p = 0; p < length; ++p) {
        float x = coordinate(random);
        float y = coordinate(random);
        if (grid) {
          x = std::round(x);
          y = std::round(y);
        }
        contour.push_back({x, y, on_curve(random)});
      }
      shape.contour(contour);
    }
    ASSERT_EQ(compare(shape.points, shape.ends, shape.units_per_em, shape.size_px), "") << "outline " << n;
  }
}

}  // namespace
