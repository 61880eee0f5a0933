// The band being painted, shared by the renderer's stages: the canvas, which
// page rows it holds, and the points-to-pixels conversion.
#pragma once

#include <algorithm>
#include <cstdint>

#include "layout/page.h"
#include "pixel_math.h"
#include "snapshot/canvas.h"
#include "snapshot/fontset.h"
#include "snapshot/glyph_cache.h"

namespace snapshot::detail {

struct Band {
  Canvas& canvas;
  float scale;
  std::int64_t first_row;     // page row of canvas row 0
  std::int64_t end_row;       // page row after the band's last
  std::int64_t page_columns;  // ceil(page width × scale)
  std::int64_t page_rows;     // ceil(page height × scale)

  std::int32_t px(float points) const { return round_px(points * scale); }

  bool reaches(std::int64_t top, std::int64_t end) const { return top < end_row && first_row < end; }

  // Page rows [r0, r1), columns [c0, c1), written opaque; clipped to the
  // band and the canvas.
  void fill(std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1, Rgb colour) const {
    r0 = std::max(r0, first_row);
    r1 = std::min(r1, end_row);
    if (r0 >= r1 || c0 >= c1) return;
    canvas.fill_rect(c0, r0 - first_row, c1 - c0, r1 - r0, colour);
  }
};

// A drawable's 0x00RRGGBB colour as canvas channels.
inline Rgb rgb_of(std::uint32_t rrggbb) {
  return {static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
          static_cast<std::uint8_t>(rrggbb)};
}

// The page's background image, when it has one that decodes.
void draw_background(const Band& band, const layout::Page& page);
// Pictures and barcodes, in list order.
void draw_images(const Band& band, const layout::Page& page, const fontset::FontSet& fonts);
// Text runs with their highlights, in list order.
void draw_runs(const Band& band, const layout::Page& page, const fontset::FontSet& fonts, GlyphCache& cache);

}  // namespace snapshot::detail
