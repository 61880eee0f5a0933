#include "snapshot/sicil_tile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using snapshot::build_sicil_tile;
using snapshot::TileGlyph;

// A line of text turns into a band rising at 40 degrees from the start of its
// baseline.
TEST(SicilTile, RisesAtFortyDegrees) {
  const std::vector<std::uint8_t> bar(60 * 3, 255);
  const TileGlyph glyphs[] = {{bar, 60, 3, 0, -3, 0}, {bar, 60, 3, 0, -3, 60}};
  const auto tile = build_sicil_tile(glyphs);
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->coverage.size(), std::size_t{tile->width} * tile->height);
  int lit = 0;
  for (std::uint32_t row = 0; row < tile->height; ++row) {
    for (std::uint32_t col = 0; col < tile->width; ++col) {
      if (tile->coverage[row * tile->width + col] == 0) continue;
      ++lit;
      // From the start of the baseline, y down; turned back onto the line.
      const double x = col + tile->ox, y = row + tile->oy;
      const double c = std::cos(40 * M_PI / 180), s = std::sin(40 * M_PI / 180);
      const double along = x * c - y * s, across = x * s + y * c;
      EXPECT_GE(along, -1.0) << col << "," << row;
      EXPECT_LE(along, 121.0) << col << "," << row;
      EXPECT_GE(across, -4.0) << col << "," << row;
      EXPECT_LE(across, 1.0) << col << "," << row;
      if (along > 10) {
        EXPECT_LT(y, 0) << "rises to the right";
      }
    }
  }
  // The bar's area survives the turn (nearest-neighbour sampling).
  EXPECT_NEAR(lit, 120 * 3, 40);
  // The rotated extent: about 121 × cos 40° + 5 × sin 40° wide.
  EXPECT_NEAR(tile->width, 96, 2);
}

TEST(SicilTile, OverlapsKeepTheLargerCoverage) {
  const std::vector<std::uint8_t> faint(4 * 4, 100), strong(4 * 4, 200);
  const TileGlyph glyphs[] = {{faint, 4, 4, 0, -4, 0}, {strong, 4, 4, 0, -4, 2}, {faint, 4, 4, 0, -4, 4}};
  const auto tile = build_sicil_tile(glyphs);
  ASSERT_TRUE(tile);
  EXPECT_EQ(*std::max_element(tile->coverage.begin(), tile->coverage.end()), 200);
  EXPECT_NE(std::find(tile->coverage.begin(), tile->coverage.end(), 100), tile->coverage.end());
}

TEST(SicilTile, NothingToDraw) {
  const std::vector<std::uint8_t> pixel(1, 255);
  const TileGlyph empty[] = {{{}, 0, 0, 0, 0, 0}, {pixel, 1, 0, 0, 0, 5}};
  const TileGlyph left_of_origin[] = {{pixel, 1, 1, -3, -1, 0}};
  EXPECT_FALSE(build_sicil_tile({}));
  EXPECT_FALSE(build_sicil_tile(empty));
  EXPECT_FALSE(build_sicil_tile(left_of_origin));
}

TEST(SicilTilePlaces, CoverThePageFromAboveToBelow) {
  snapshot::SicilTile tile;
  tile.width = 30, tile.height = 20, tile.ox = 0, tile.oy = -10;
  // Rows -200, -160, …, 280 (≤ 100 + 200); columns 10, 40, …, 280.
  const auto all = snapshot::sicil_tile_places(tile, 100, 100, -1000, 1000, 1000);
  ASSERT_EQ(all.size(), 13u * 10u);
  EXPECT_EQ(all.front().x, 10);
  EXPECT_EQ(all.front().y, -210);
  EXPECT_EQ(all.back().x, 280);
  EXPECT_EQ(all.back().y, 270);
  // A band of rows 0 … 63 and a canvas 50 pixels wide get only their tiles.
  const auto band = snapshot::sicil_tile_places(tile, 100, 100, 0, 64, 50);
  ASSERT_FALSE(band.empty());
  for (const auto& p : band) {
    EXPECT_LT(p.y, 64);
    EXPECT_GT(p.y + 20, 0);
    EXPECT_LT(p.x, 50);
  }
  EXPECT_EQ(band.size(), 2u * 2u);
  EXPECT_TRUE(snapshot::sicil_tile_places(tile, NAN, 100, 0, 64, 50).empty());
  EXPECT_TRUE(snapshot::sicil_tile_places(tile, 100, INFINITY, 0, 64, 50).empty());
}

}  // namespace
