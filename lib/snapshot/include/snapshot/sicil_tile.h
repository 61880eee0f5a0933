// The registry-number watermark's tile: the number's glyphs set on one line
// and turned 40 degrees so that the text rises to the right, as a coverage
// bitmap; and the grid of places where the renderer repeats it over a page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace snapshot {

// One rasterised glyph of the line: its coverage (width × height bytes, rows
// top first), the offset of its top-left pixel from the glyph origin and the
// origin's column on the line (the baseline is row 0).
struct TileGlyph {
  std::span<const std::uint8_t> coverage;
  std::uint32_t width = 0, height = 0;
  std::int32_t left = 0, top = 0;
  std::int32_t x = 0;
};

// Coverage bytes, rows top first. Pixel (0, 0) lies at (ox, oy) from the
// start of the line's baseline, so a tile drawn with its top-left pixel at
// (q + ox, p + oy) puts the start of the text on (q, p). ox and oy are whole
// numbers.
struct SicilTile {
  std::uint32_t width = 0, height = 0;
  float ox = 0, oy = 0;
  std::vector<std::uint8_t> coverage;
};

// The tile of a line of glyphs; none when no glyph has pixels. Glyphs are
// combined on a flat strip two pixels wider and taller than their extent
// (overlaps keep the larger coverage), which is then sampled, nearest
// neighbour, at each pixel of the rotated extent.
std::optional<SicilTile> build_sicil_tile(std::span<const TileGlyph> glyphs);

// Top-left page pixels of the tiles that cover a page of page_w × page_h
// pixels: rows from 200 pixels above the page to at least 200 below it, two
// tile heights apart; columns from 10, one tile width apart, to at least 200
// past the right edge. Only the tiles that reach into page rows first_row …
// end_row − 1 and columns 0 … columns − 1 are answered.
struct TilePlace {
  std::int64_t x = 0, y = 0;
};
std::vector<TilePlace> sicil_tile_places(const SicilTile& tile, float page_w, float page_h, std::int64_t first_row,
                                         std::int64_t end_row, std::int64_t columns);

}  // namespace snapshot
