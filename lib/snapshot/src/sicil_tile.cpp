/*
 * Builds a line of text tilted by 40 degrees as one coverage tile, then lists where copies of it
 * fall on a page. The glyphs are first merged into a flat strip, which is then sampled through the
 * inverse rotation. The tile's ox and oy keep its offset from the start of the baseline, and
 * sicil_tile_places adds them to each grid point, so both functions must agree on that origin.
 */
#include "snapshot/sicil_tile.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/numeric.h"

namespace snapshot {

namespace {

constexpr float kCos = 0.76604444f;  // cos 40°
constexpr float kSin = 0.6427876f;   // sin 40°

}  // namespace

std::optional<SicilTile> build_sicil_tile(std::span<const TileGlyph> glyphs) {
  std::int64_t right = 0, bottom = INT64_MIN, top = INT64_MAX;
  for (const TileGlyph& g : glyphs) {
    if (g.width == 0 || g.height == 0) continue;
    right = std::max<std::int64_t>(right, std::int64_t{g.x} + g.left + g.width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{g.top} + g.height);
    top = std::min<std::int64_t>(top, g.top);
  }
  // Without an inked glyph right stays 0, so the untouched INT64 limits never reach the size
  // arithmetic below.
  if (right <= 0 || bottom < top) return std::nullopt;

  // The flat line, baseline at row -top.
  const std::int64_t flat_w = right + 2, flat_h = bottom - top + 2;
  std::vector<std::uint8_t> flat(static_cast<std::size_t>(flat_w * flat_h), 0);
  for (const TileGlyph& g : glyphs) {
    if (g.width == 0 || g.height == 0) continue;
    for (std::uint32_t row = 0; row < g.height; ++row) {
      const std::int64_t y = std::int64_t{g.top} + row - top;
      if (y < 0 || y >= flat_h) continue;
      for (std::uint32_t col = 0; col < g.width; ++col) {
        const std::uint8_t c = g.coverage[std::size_t{row} * g.width + col];
        const std::int64_t x = std::int64_t{g.x} + g.left + col;
        if (c == 0 || x < 0 || x >= flat_w) continue;
        std::uint8_t& cell = flat[static_cast<std::size_t>(y * flat_w + x)];
        // Where glyphs overlap the stronger coverage wins, so the sum cannot wrap past 255.
        cell = std::max(cell, c);
      }
    }
  }

  // The rotated extent of the flat strip's corners, baseline-relative.
  const float t = static_cast<float>(top);
  const float w = static_cast<float>(flat_w), h = static_cast<float>(flat_h);
  float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  // Rows grow downward, so the negative sine makes the text climb to the right. A strip 100 wide
  // and 14 high with top -10 spans x from -6.4 to 79.2, giving ox -7 and width 87.
  for (const auto& [cx, cy] : {std::pair{0.0f, t}, std::pair{w, t}, std::pair{0.0f, h + t}, std::pair{w, h + t}}) {
    const float rx = cx * kCos + cy * kSin;
    const float ry = -cx * kSin + cy * kCos;
    min_x = std::min(min_x, rx), max_x = std::max(max_x, rx);
    min_y = std::min(min_y, ry), max_y = std::max(max_y, ry);
  }
  SicilTile tile;
  tile.ox = std::floor(min_x);
  tile.oy = std::floor(min_y);
  tile.width = std::max<std::uint32_t>(1, base::saturate_cast<std::uint32_t>(std::ceil(max_x) - tile.ox));
  tile.height = std::max<std::uint32_t>(1, base::saturate_cast<std::uint32_t>(std::ceil(max_y) - tile.oy));
  tile.coverage.assign(std::size_t{tile.width} * tile.height, 0);
  for (std::uint32_t row = 0; row < tile.height; ++row) {
    const float ry = static_cast<float>(row) + tile.oy;
    for (std::uint32_t col = 0; col < tile.width; ++col) {
      const float rx = static_cast<float>(col) + tile.ox;
      // Going from tile pixel back to the nearest strip pixel leaves no holes, which rotating
      // forward could. Subtracting t turns a baseline-relative row into a strip row.
      const std::int64_t x = base::saturate_cast<std::int64_t>(std::round(rx * kCos - ry * kSin));
      const std::int64_t y = base::saturate_cast<std::int64_t>(std::round(rx * kSin + ry * kCos - t));
      if (x < 0 || y < 0 || x >= flat_w || y >= flat_h) continue;
      tile.coverage[std::size_t{row} * tile.width + col] = flat[static_cast<std::size_t>(y * flat_w + x)];
    }
  }
  return tile;
}

std::vector<TilePlace> sicil_tile_places(const SicilTile& tile, float page_w, float page_h, std::int64_t first_row,
                                         std::int64_t end_row, std::int64_t columns) {
  std::vector<TilePlace> places;
  if (!std::isfinite(page_w) || !std::isfinite(page_h)) return places;
  const std::int64_t w = tile.width, h = tile.height;
  const std::int64_t step_y = std::max<std::int64_t>(1, h * 2);
  const std::int64_t ox = static_cast<std::int64_t>(tile.ox), oy = static_cast<std::int64_t>(tile.oy);
  const float last_y = page_h + 200.0f, last_x = page_w + 200.0f;
  // The grid starts at a fixed -200 whatever the band, so neighbouring bands place the same copies
  // and a tile crossing their border joins up. With h = 76, p runs -200, -48, 104.
  for (std::int64_t p = -200; static_cast<float>(p) <= last_y && p + oy < end_row; p += step_y) {
    if (p + oy + h <= first_row) continue;
    for (std::int64_t q = 10; static_cast<float>(q) <= last_x && q + ox < columns; q += std::max<std::int64_t>(1, w)) {
      // Copies partly off the left edge are kept, so a returned column, like a row, can be
      // negative and the painter has to clip.
      if (q + ox + w > 0) places.push_back({q + ox, p + oy});
    }
  }
  return places;
}

}  // namespace snapshot
