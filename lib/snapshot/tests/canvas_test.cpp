// Pixel rules of the canvas: creation, opaque writes, blending, glyph
// blits and outlines, each clipped pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "snapshot/canvas.h"

namespace {

using snapshot::Canvas;
using snapshot::Rgb;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlack{0, 0, 0};

// The canvas as text, one character per pixel: '.' white, '#' black, 'r'
// red, 'b' blue, '?' anything else.
std::string picture(const Canvas& canvas) {
  std::string out;
  for (std::uint32_t y = 0; y < canvas.height(); ++y) {
    for (std::uint32_t x = 0; x < canvas.width(); ++x) {
      const Rgb p = canvas.at(x, y);
      // A partly blended pixel shows as '?', so comparing pictures also catches wrong colours.
      out += p == snapshot::kWhite ? '.' : p == kBlack ? '#' : p == kRed ? 'r' : p == Rgb{0, 0, 255} ? 'b' : '?';
    }
    out += '\n';
  }
  return out;
}

// Gives all pixels the same coverage, stored row by row with one byte each. left and top are
// offsets added to the blit position, with y growing downwards.
raster::GlyphBitmap bitmap(std::uint32_t width, std::uint32_t height, std::int32_t left, std::int32_t top,
                           std::uint8_t coverage) {
  raster::GlyphBitmap b;
  b.width = width;
  b.height = height;
  b.left = left;
  b.top = top;
  b.coverage.assign(std::size_t{width} * height, coverage);
  return b;
}

TEST(Canvas, StartsWhiteWithSizesKeptInBounds) {
  const Canvas canvas(3, 2);
  // Three bytes per pixel: 3 * 2 * 3 = 18.
  EXPECT_EQ(canvas.pixels().size(), 18u);
  EXPECT_EQ(picture(canvas), "...\n...\n");

  struct Case {
    std::uint32_t width, height, expected_width, expected_height;
  };
  const Case cases[] = {
      {0, 0, 1, 1},
      {596, 842, 596, 842},
      {100000, 5, snapshot::kMaxCanvasSide, 5},
      {5, 4000000000u, 5, snapshot::kMaxCanvasSide},
      // Within both side limits but over the pixel budget: rows are cut.
      {32768, 32768, 32768, snapshot::kMaxCanvasPixels / 32768},
  };
  for (const Case& c : cases) {
    const Canvas cut(c.width, c.height);
    EXPECT_EQ(cut.width(), c.expected_width) << c.width << "x" << c.height;
    EXPECT_EQ(cut.height(), c.expected_height) << c.width << "x" << c.height;
    // The buffer must follow the sizes after cutting, not the requested ones; a zero side still
    // yields one pixel.
    EXPECT_EQ(cut.pixels().size(), std::size_t{cut.width()} * cut.height() * 3);
  }
}

TEST(Canvas, BlendRule) {
  // NaN compares false with everything, so a check for a <= 0 alone would let it through to the
  // arithmetic.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Rgb old;
    Rgb colour;
    float a;
    Rgb expected;
  };
  const Case cases[] = {
      {"full opacity gives the colour", {12, 200, 77}, {1, 2, 250}, 1.0f, {1, 2, 250}},
      {"opacity above 1 counts as 1", {12, 200, 77}, {1, 2, 250}, 7.5f, {1, 2, 250}},
      {"coverage 128 of black over white", {255, 255, 255}, {0, 0, 0}, 128.0f / 255.0f, {127, 127, 127}},
      {"watermark blue at 0.02 over white", {255, 255, 255}, {0, 0, 255}, 0.02f, {250, 250, 255}},
      {"zero leaves the pixel", {9, 9, 9}, {200, 200, 200}, 0.0f, {9, 9, 9}},
      {"negative leaves the pixel", {9, 9, 9}, {200, 200, 200}, -1.0f, {9, 9, 9}},
      {"NaN leaves the pixel", {9, 9, 9}, {200, 200, 200}, nan, {9, 9, 9}},
  };
  // The old colour is written first, so a blend that should do nothing is told apart from a canvas
  // left white. Results round to nearest: 0.02 of blue over white leaves 255 * 0.98 = 249.9 in red
  // and green, stored as 250. Coverage 128 of black leaves 255 - 128 = 127.
  for (const Case& c : cases) {
    Canvas canvas(1, 1);
    canvas.put(0, 0, c.old);
    canvas.blend(0, 0, c.colour, c.a);
    EXPECT_EQ(canvas.at(0, 0), c.expected) << c.what;
  }
}

TEST(Canvas, BlitCoverage) {
  struct Case {
    const char* what;
    raster::GlyphBitmap bitmap;
    std::int32_t x, y;
    const char* expected;
  };
  // The extreme values test the sum of position and offset. Twice the lowest value is -2^32, which
  // wraps to 0 in 32 bits and would draw the bitmap in the top left corner, so the sum needs a
  // wider type.
  const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {"placed by its offsets from the origin", bitmap(2, 1, 1, -2, 255), 1, 3, "....\n..##\n....\n....\n"},
      {"partly left of and above the canvas", bitmap(3, 3, -2, -2, 255), 1, 1, "##..\n##..\n....\n....\n"},
      {"partly right of and below the canvas", bitmap(3, 3, 0, 0, 255), 3, 2, "....\n....\n...#\n...#\n"},
      {"entirely outside", bitmap(2, 2, 0, 0, 255), 4, 0, "....\n....\n....\n....\n"},
      {"coverage 0 leaves the canvas", bitmap(4, 4, 0, 0, 0), 0, 0, "....\n....\n....\n....\n"},
      {"an empty bitmap", raster::GlyphBitmap{}, 0, 0, "....\n....\n....\n....\n"},
      {"origin at the far end of the range", bitmap(2, 2, highest, highest, 255), highest, highest,
       "....\n....\n....\n....\n"},
      {"offsets that overflow 32 bits", bitmap(2, 2, lowest, lowest, 255), lowest, lowest, "....\n....\n....\n....\n"},
  };
  // A fresh canvas per case keeps earlier blits out of the picture. In the first case the bitmap
  // lands at column 1 + 1 = 2 and row 3 - 2 = 1; in the second it starts at -1, so only two of its
  // three columns and rows remain.
  for (const Case& c : cases) {
    Canvas canvas(4, 4);
    canvas.blit_coverage(c.bitmap, c.x, c.y, 0x000000);
    EXPECT_EQ(picture(canvas), c.expected) << c.what;
  }

  // Colours are 0x00BBGGRR; partial coverage blends.
  Canvas canvas(2, 1);
  raster::GlyphBitmap two = bitmap(2, 1, 0, 0, 255);
  // The second pixel keeps red at 255, as both colours have it, while green and blue fall to 255 -
  // 128 = 127.
  two.coverage[1] = 128;
  canvas.blit_coverage(two, 0, 0, 0x0000FF);
  EXPECT_EQ(canvas.at(0, 0), kRed);
  EXPECT_EQ(canvas.at(1, 0), (Rgb{255, 127, 127}));
}

// The right side lies at x + w - 1 and the bottom at y + h - 1, both inside the rectangle. An edge
// off the canvas is dropped, not moved to the border: with y = -2 and h = 4 the top vanishes and
// the bottom is drawn on row 1.
TEST(Canvas, StrokeRect) {
  const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    std::int32_t x, y, w, h;
    const char* expected;
  };
  const Case cases[] = {
      {"outline", 0, 0, 4, 3, "rrrr\nr..r\nrrrr\n....\n"},
      {"one row high: top and bottom on one row", 1, 1, 3, 1, "....\n.rrr\n....\n....\n"},
      {"one column wide: left and right on one column", 2, 0, 1, 3, "..r.\n..r.\n..r.\n....\n"},
      {"top above the canvas: bottom and sides stay", 1, -2, 3, 4, ".r.r\n.rrr\n....\n....\n"},
      {"page edge of a band below the page top", 0, -1, 4, 3, "r..r\nrrrr\n....\n....\n"},
      {"entirely outside", 5, 5, 2, 2, "....\n....\n....\n....\n"},
      {"no width: sides at x and x - 1", 2, 0, 0, 2, ".rr.\n.rr.\n....\n....\n"},
      {"the whole 32-bit range", lowest, lowest, highest, highest, "....\n....\n....\n....\n"},
      {"from the canvas to the end of the range", 0, 0, highest, highest, "rrrr\nr...\nr...\nr...\n"},
  };
  // Zero width still draws both sides: for x = 2 they fall on columns 2 and 1, while top and
  // bottom have no pixels. From the lowest x with the highest width, the right side ends at -2,
  // still off the canvas. From 0 it ends at 2147483646, so only the top row and left column show.
  for (const Case& c : cases) {
    Canvas canvas(4, 4);
    canvas.stroke_rect(c.x, c.y, c.w, c.h, 0x0000FF);
    EXPECT_EQ(picture(canvas), c.expected) << c.what;
  }
  // On a single pixel all four edges coincide, and the second stroke replaces the first colour
  // instead of mixing with it.
  Canvas blue(1, 1);
  blue.stroke_rect(0, 0, 1, 1, 0xFF0000);
  EXPECT_EQ(blue.at(0, 0), (Rgb{0, 0, 255}));
  blue.stroke_rect(0, 0, 1, 1, 0xAB00FF00);  // the top byte is ignored
  EXPECT_EQ(blue.at(0, 0), (Rgb{0, 255, 0}));
}

TEST(Canvas, OpaqueWritesAreClipped) {
  Canvas canvas(4, 3);
  // Covers columns -2 to 1 and rows 1 to 5, of which columns 0 and 1 on rows 1 and 2 are on the
  // canvas.
  canvas.fill_rect(-2, 1, 4, 5, kBlack);
  canvas.fill_rect(3, -1, 10, 2, kRed);
  canvas.fill_rect(0, 0, 0, 3, kRed);   // no width
  canvas.fill_rect(0, 0, 3, -1, kRed);  // no height
  canvas.put(-1, 0, kRed);
  // Without a check on x, this index would run on to the start of row 1 and turn a black pixel
  // red, so it comes after the fills.
  canvas.put(4, 0, kRed);
  canvas.put(2, 0, kBlack);
  canvas.blend(9, 9, kBlack, 1.0f);
  EXPECT_EQ(picture(canvas), "..#r\n##..\n##..\n");
}

}  // namespace
