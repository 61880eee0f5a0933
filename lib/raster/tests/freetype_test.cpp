// Coverage against FreeType's own rasteriser (unhinted, normal mode) on two
// Debian faces. The methods differ (FreeType computes exact areas on a 1/64
// pixel grid, this one samples four sub-scanlines per row), so bitmaps are
// compared by their mean difference over the pixels that either one inks.
// A wrong winding rule, a flipped axis, a misplaced bitmap or a lost contour
// moves whole pixels from 0 to 255 and shows far above that bound.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "font/font.h"
#include "raster/raster.h"

namespace {

const char* const kFaces[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
const int kSizes[] = {8, 12, 24, 72};
constexpr std::uint16_t kGlyphs = 400;  // glyph ids 1 to 400 of each face

// Sums of one comparison: absolute differences and the count of pixels that
// either bitmap inks, coverage in 0..255.
struct Difference {
  std::uint64_t sum = 0;
  std::uint64_t inked = 0;
  double mean() const { return inked == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(inked) / 255.0; }
};

// Both bitmaps in one frame, y down from the baseline, x right of the origin.
Difference compare(const raster::GlyphBitmap& ours, const FT_Bitmap& theirs, int their_left, int their_top) {
  auto ours_at = [&](int x, int y) -> int {
    const int c = x - ours.left;
    const int r = y - ours.top;
    if (c < 0 || r < 0 || c >= static_cast<int>(ours.width) || r >= static_cast<int>(ours.height)) return 0;
    return ours.at(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
  };
  auto theirs_at = [&](int x, int y) -> int {
    const int c = x - their_left;
    const int r = y + their_top;
    if (c < 0 || r < 0 || c >= static_cast<int>(theirs.width) || r >= static_cast<int>(theirs.rows)) return 0;
    return theirs.buffer[r * theirs.pitch + c];
  };
  const int x0 = std::min(ours.left, their_left);
  const int y0 = std::min(ours.top, -their_top);
  const int x1 = std::max(ours.left + static_cast<int>(ours.width), their_left + static_cast<int>(theirs.width));
  const int y1 = std::max(ours.top + static_cast<int>(ours.height), -their_top + static_cast<int>(theirs.rows));
  Difference d;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const int a = ours_at(x, y);
      const int b = theirs_at(x, y);
      if (a == 0 && b == 0) continue;
      d.sum += static_cast<std::uint64_t>(std::abs(a - b));
      ++d.inked;
    }
  }
  return d;
}

class FreeType : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
  void TearDown() override { FT_Done_FreeType(library_); }
  FT_Library library_ = nullptr;
};

TEST_F(FreeType, CoverageAgreesOnDebianFaces) {
  // Bounds: over all inked pixels of a face and size, and for any one glyph
  // with enough pixels that a single edge pixel cannot dominate. Measured:
  // 0.005 to 0.025 per face and size, 0.09 for the worst glyph (a thin
  // horizontal stroke, where four samples per row differ most from exact
  // areas). Dropping each glyph's last contour gives 0.085 to 0.35 and 0.43
  // to 0.94.
  constexpr double kFaceBound = 0.03;
  constexpr double kGlyphBound = 0.12;
  for (const char* path : kFaces) {
    auto ours_face = font::Font::from_file(path);
    ASSERT_TRUE(ours_face) << ours_face.error().message();
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library_, path, 0, &face), 0) << path;
    const std::uint16_t count = std::min<std::uint16_t>(kGlyphs + 1, ours_face->num_glyphs());
    for (const int size : kSizes) {
      ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)), 0);
      Difference total;
      double worst = 0;
      std::uint16_t worst_glyph = 0;
      for (std::uint16_t glyph = 1; glyph < count; ++glyph) {
        auto outline = ours_face->outline(glyph);
        ASSERT_TRUE(outline) << glyph;
        const raster::GlyphBitmap ours = raster::rasterize(*outline, ours_face->units_per_em(), static_cast<float>(size));
        ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0) << glyph;
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0) << glyph;
        const FT_GlyphSlot slot = face->glyph;
        if (outline->empty()) {
          EXPECT_EQ(slot->bitmap.rows * slot->bitmap.width, 0u) << glyph;
          EXPECT_TRUE(ours.empty()) << glyph;
          continue;
        }
        const Difference d = compare(ours, slot->bitmap, slot->bitmap_left, slot->bitmap_top);
        total.sum += d.sum;
        total.inked += d.inked;
        if (d.inked >= 16 && d.mean() > worst) {
          worst = d.mean();
          worst_glyph = glyph;
        }
      }
      std::printf("%s %d px: mean %.4f over %llu pixels, worst glyph %u %.4f\n", path, size, total.mean(),
                  static_cast<unsigned long long>(total.inked), worst_glyph, worst);
      EXPECT_LT(total.mean(), kFaceBound) << path << " at " << size << " px";
      EXPECT_LT(worst, kGlyphBound) << path << " at " << size << " px, glyph " << worst_glyph;
    }
    FT_Done_Face(face);
  }
}

}  // namespace
