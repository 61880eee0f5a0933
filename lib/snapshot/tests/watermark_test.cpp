// The registry-number watermark on a small rendered page, compared pixel for
// pixel with tests/data/snapshot/sicil_watermark.png. To make the image anew
// after a deliberate change, run the test with TAVRIN_UPDATE_REFERENCES=1 and
// look at the image before committing it.
#include "snapshot/watermark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image_tools.h"
#include "snapshot/image_encoding.h"

namespace {

using snapshot::Canvas;
using snapshot_test::test_fonts;

constexpr float kPageW = 300, kPageH = 260;

Canvas page(const char* sicil, float alpha, float scale) {
  Canvas canvas(static_cast<std::uint32_t>(kPageW * scale), static_cast<std::uint32_t>(kPageH * scale));
  snapshot::draw_sicil_watermark(canvas, test_fonts(), sicil, alpha, scale, 0, canvas.height(), kPageW, kPageH);
  return canvas;
}

TEST(SicilWatermark, MatchesTheReferenceImage) {
  const Canvas canvas = page("2024/1583 E.", 0.25f, 1.0f);
  const auto path = std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "snapshot" / "sicil_watermark.png";
  if (std::getenv("TAVRIN_UPDATE_REFERENCES") != nullptr) snapshot_test::write_file(path, snapshot::encode_png_rgb(canvas));
  const auto reference = snapshot_test::libpng_rgba(snapshot_test::read_file(path));
  ASSERT_TRUE(reference.has_value()) << path;
  EXPECT_TRUE(reference->pixels == snapshot_test::rgba_of(canvas).pixels);
}

// Bands painted one after another give the page painted whole.
TEST(SicilWatermark, BandsMatchTheWholePage) {
  const Canvas whole = page("1234567", 0.05f, 1.5f);
  for (const auto& [first, end] : {std::pair{0u, 64u}, std::pair{64u, 128u}, std::pair{128u, 390u}}) {
    Canvas band(whole.width(), end - first);
    snapshot::draw_sicil_watermark(band, test_fonts(), "1234567", 0.05f, 1.5f, first, end, kPageW, kPageH);
    const auto expected = whole.pixels().subspan(std::size_t{whole.width()} * 3 * first, band.pixels().size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), band.pixels().begin())) << first;
  }
}

// A real registry number has 6 to 10 digits; a longer text draws its first
// 64 characters, whose tile is small whatever the document holds (the whole
// of 2000 digits made a tile of hundreds of megabytes).
TEST(SicilWatermark, OnlyTheFirst64CharactersAreDrawn) {
  std::string digits;
  for (int i = 0; i < 2000; ++i) digits += static_cast<char>('0' + i % 10);
  std::string turkish;
  for (int i = 0; i < 70; ++i) turkish += "Ş";  // two bytes each
  const struct {
    std::string text, drawn;
  } cases[] = {{digits, digits.substr(0, 64)}, {turkish, turkish.substr(0, 128)}};
  // Small type on a large page, so that a 64-character tile repeats across
  // it and a longer one would not.
  const auto wide = [](const std::string& text) {
    Canvas canvas(1200, 1200);
    snapshot::draw_sicil_watermark(canvas, test_fonts(), text, 1.0f, 0.2f, 0, 1200, 6000, 6000);
    return canvas;
  };
  const auto same = [](const Canvas& a, const Canvas& b) { return std::ranges::equal(a.pixels(), b.pixels()); };
  for (const auto& c : cases) EXPECT_TRUE(same(wide(c.text), wide(c.drawn))) << c.text.size();
  EXPECT_FALSE(same(wide(digits.substr(0, 60)), wide(digits.substr(0, 64))));
}

// With opacity 0.02 a fully covered pixel over white becomes (250, 250, 255);
// blue stays 255 everywhere.
TEST(SicilWatermark, FaintBlueOverWhite) {
  const Canvas canvas = page("888", 0.02f, 2.0f);
  std::uint8_t darkest = 255;
  for (std::uint32_t y = 0; y < canvas.height(); ++y) {
    for (std::uint32_t x = 0; x < canvas.width(); ++x) {
      const snapshot::Rgb p = canvas.at(x, y);
      ASSERT_EQ(p.b, 255);
      ASSERT_EQ(p.r, p.g);
      darkest = std::min(darkest, p.r);
    }
  }
  EXPECT_EQ(darkest, 250);
}

// One tile per text and pixel size; an empty text draws nothing and caches
// nothing; a fifth tile empties the cache first.
TEST(SicilWatermark, TileCache) {
  const Canvas before = page("cache-0", 0.5f, 1.0f);
  const std::size_t entries = snapshot::sicil_tile_cache_size();
  const Canvas empty = page("", 0.5f, 1.0f);
  EXPECT_TRUE(std::all_of(empty.pixels().begin(), empty.pixels().end(), [](std::uint8_t v) { return v == 255; }));
  EXPECT_EQ(snapshot::sicil_tile_cache_size(), entries);

  const Canvas again = page("cache-0", 0.5f, 1.0f);
  EXPECT_TRUE(std::equal(before.pixels().begin(), before.pixels().end(), again.pixels().begin()));
  EXPECT_EQ(snapshot::sicil_tile_cache_size(), entries);

  // New keys: four more texts, then a known text at 44 px.
  std::size_t expected = entries;
  for (const char* text : {"cache-1", "cache-2", "cache-3", "cache-4"}) {
    (void)page(text, 0.5f, 1.0f);
    expected = expected >= 4 ? 1 : expected + 1;
    EXPECT_EQ(snapshot::sicil_tile_cache_size(), expected) << text;
  }
  (void)page("cache-4", 0.5f, 2.0f);
  expected = expected >= 4 ? 1 : expected + 1;
  EXPECT_EQ(snapshot::sicil_tile_cache_size(), expected);
}

}  // namespace
