// The glyph cache: the gamma table, bitmaps kept per face rather than per
// family (a fallback face's bitmaps are never served for the real face), and
// the byte budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "layout/page.h"
#include "render_support.h"
#include "snapshot/glyph_cache.h"
#include "snapshot/page_render.h"

namespace {

using snapshot::GlyphCache;
using snapshot::fontset::FaceBytes;
using snapshot::fontset::FontSet;

const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char* const kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::uint8_t> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

font::Font face(const char* path) {
  auto parsed = font::Font::parse(file_bytes(path));
  EXPECT_TRUE(parsed.ok()) << path;
  return std::move(parsed).value();
}

TEST(GlyphGamma, RaisesPartialCoverageAsThePowerCurveDoes) {
  for (int i = 0; i < 256; ++i) {
    const float v = std::pow(static_cast<float>(i) / 255.0f, 0.72f) * 255.0f + 0.5f;
    EXPECT_EQ(snapshot::kGlyphGamma[i], static_cast<int>(std::clamp(v, 0.0f, 255.0f))) << i;
  }
  const std::pair<int, int> kPoints[] = {{0, 0}, {1, 5}, {64, 94}, {128, 155}, {192, 208}, {255, 255}};
  for (const auto& [in, out] : kPoints) EXPECT_EQ(snapshot::kGlyphGamma[in], out) << in;
}

TEST(GlyphCache, BitmapIsTheRasterisedGlyphAtTheQuarterPixelSizeWithGamma) {
  const font::Font serif = face(kSerif);
  const font::GlyphId a = serif.glyph_for_char(U'a').value();
  GlyphCache cache;
  const GlyphCache::FaceRef ref = cache.face(serif);
  // 47.6 px and 48 px share a key; the bitmap is made at the key's size, so
  // it does not depend on which run asked first.
  const raster::GlyphBitmap got = cache.glyph(ref, 48 * 4, a);
  raster::GlyphBitmap expected = raster::rasterize(serif.outline(a).value(), serif.units_per_em(), 48.0f);
  for (std::uint8_t& c : expected.coverage) c = snapshot::kGlyphGamma[c];
  EXPECT_EQ(got, expected);
  EXPECT_EQ(cache.entries(), 1u);
  EXPECT_EQ(&cache.glyph(ref, 48 * 4, a), &cache.glyph(ref, 48 * 4, a));
  EXPECT_EQ(cache.entries(), 1u);
}

TEST(GlyphCache, FacesAreToldApartByTheirDataNotTheirName) {
  const font::Font serif = face(kSerif);
  const font::Font sans = face(kSans);
  const font::Font serif_copy = serif;  // shares its data
  GlyphCache cache;
  const auto serif_ref = cache.face(serif);
  const auto sans_ref = cache.face(sans);
  EXPECT_NE(serif_ref.slot, sans_ref.slot);
  EXPECT_EQ(cache.face(serif_copy).slot, serif_ref.slot);
  // The same file parsed again is a face of its own (its data is another
  // buffer) and gets bitmaps of its own.
  const font::Font serif_again = face(kSerif);
  EXPECT_NE(cache.face(serif_again).slot, serif_ref.slot);
}

TEST(GlyphCache, ReleasedFaceLosesItsBitmaps) {
  GlyphCache cache;
  {
    const font::Font sans = face(kSans);
    const auto ref = cache.face(sans);
    cache.glyph(ref, 40, sans.glyph_for_char(U'x').value());
    cache.glyph(ref, 40, sans.glyph_for_char(U'y').value());
  }
  const font::Font serif = face(kSerif);
  const auto ref = cache.face(serif);
  EXPECT_EQ(cache.entries(), 0u);
  cache.glyph(ref, 40, serif.glyph_for_char(U'x').value());
  EXPECT_EQ(cache.entries(), 1u);
}

// The engine module starts with whatever faces it has and receives a
// document's own families later: text drawn meanwhile with the default face
// must not keep its glyphs once the family's face is there.
TEST(GlyphCache, GlyphsOfAFallbackFaceAreNotServedForTheFaceThatReplacesIt) {
  FontSet fonts = FontSet::from_bytes({FaceBytes{"Times New Roman", false, false, file_bytes(kDejaVu)}});
  layout::LayoutResult layout;
  layout.page_width = 200;
  layout.page_height = 60;
  layout::Page page;
  layout::GlyphRun run;
  run.family = "Arial";
  run.size = 30;
  run.baseline = 40;
  const font::Font sans = face(kSans);
  float x = 10;
  for (const char32_t c : std::u32string_view(U"Kalem")) {
    const font::GlyphId g = sans.glyph_for_char(c).value();
    run.glyphs.push_back({layout::kNoOffset, x, 16, g});
    x += 16;
  }
  page.runs.push_back(run);
  layout.pages.push_back(page);

  GlyphCache cache;
  const snapshot::Canvas before = snapshot::render_page_region(page, layout, fonts, 1.0f, cache, 0, 60);
  fonts.add_from_bytes({FaceBytes{"Arial", false, false, file_bytes(kSans)}});
  const snapshot::Canvas after = snapshot::render_page_region(page, layout, fonts, 1.0f, cache, 0, 60);
  GlyphCache fresh;
  const snapshot::Canvas expected = snapshot::render_page_region(page, layout, fonts, 1.0f, fresh, 0, 60);
  EXPECT_EQ(render_test::first_difference(after, expected), -1);
  EXPECT_NE(render_test::first_difference(before, expected), -1);
}

TEST(GlyphCache, StaysWithinItsBudget) {
  const font::Font serif = face(kSerif);
  const font::GlyphId m = serif.glyph_for_char(U'M').value();
  constexpr std::size_t kBudget = 64 * 1024;
  GlyphCache cache(kBudget);
  const auto ref = cache.face(serif);
  std::size_t most = 0;
  for (std::uint32_t size_q = 40; size_q < 800; size_q += 8) {
    const raster::GlyphBitmap& bitmap = cache.glyph(ref, size_q, m);
    EXPECT_FALSE(bitmap.empty());
    most = std::max(most, cache.bytes());
    EXPECT_LE(cache.bytes(), kBudget);
  }
  EXPECT_GT(most, kBudget / 2);

  // A bitmap larger than the whole budget is still answered, and not kept.
  const std::size_t entries = cache.entries();
  const raster::GlyphBitmap& huge = cache.glyph(ref, 2000 * 4, m);
  EXPECT_GT(huge.coverage.size(), kBudget);
  EXPECT_EQ(huge, cache.glyph(ref, 2000 * 4, m));
  EXPECT_EQ(cache.entries(), entries);
  EXPECT_LE(cache.bytes(), kBudget);
}

}  // namespace
