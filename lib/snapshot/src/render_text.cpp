// Text runs: the highlight box behind a run, then its glyphs from the glyph
// cache, blended in the run's colour. A run paints nothing outside the rows
// from one em above its baseline to 0.4 em below it, the rows its strip
// signature is filed under.
#include <algorithm>

#include "blend.h"
#include "render_band.h"

namespace snapshot::detail {

namespace {

// Blends the bitmap with its origin at canvas pixel (x, y), opacity coverage
// / 255, into canvas rows [row_lo, row_hi) only.
void blend_glyph(Canvas& canvas, const raster::GlyphBitmap& bitmap, std::int64_t x, std::int64_t y, Rgb colour,
                 std::int64_t row_lo, std::int64_t row_hi) {
  const std::int64_t x0 = x + bitmap.left;
  const std::int64_t y0 = y + bitmap.top;
  const std::int64_t c_lo = std::max<std::int64_t>(x0, 0);
  const std::int64_t c_hi = std::min<std::int64_t>(x0 + bitmap.width, canvas.width());
  const std::int64_t r_lo = std::max<std::int64_t>({y0, row_lo, 0});
  const std::int64_t r_hi = std::min<std::int64_t>({y0 + bitmap.height, row_hi, canvas.height()});
  if (c_lo >= c_hi || r_lo >= r_hi) return;
  const std::size_t stride = std::size_t{canvas.width()} * 3;
  std::uint8_t* const pixels = canvas.pixels().data();
  for (std::int64_t r = r_lo; r < r_hi; ++r) {
    const std::uint8_t* coverage = bitmap.coverage.data() + static_cast<std::size_t>(r - y0) * bitmap.width;
    std::uint8_t* p = pixels + static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c_lo) * 3;
    for (std::int64_t c = c_lo; c < c_hi; ++c, p += 3) {
      const std::uint8_t k = coverage[c - x0];
      if (k == 0) continue;
      if (k == 255) {
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
        continue;
      }
      blend_over(p, colour, static_cast<float>(k) / 255.0f);
    }
  }
}

}  // namespace

void draw_runs(const Band& band, const layout::Page& page, const fontset::FontSet& fonts, GlyphCache& cache) {
  const float s = band.scale;
  for (const layout::GlyphRun& run : page.runs) {
    const RowSpan rows = run_rows(run.baseline, run.size, s);
    if (!band.reaches(rows.top, rows.end) || run.glyphs.empty()) continue;

    if (run.highlight != layout::kNoHighlight) {
      const layout::Glyph& last = run.glyphs.back();
      const std::int64_t x0 = band.px(run.glyphs.front().x);
      const std::int64_t x1 = band.px(last.x + last.advance);
      const std::int64_t r0 = std::max<std::int64_t>(band.px(run.baseline - 0.8f * run.size), rows.top);
      const std::int64_t r1 = std::min<std::int64_t>(band.px(run.baseline + 0.22f * run.size), rows.end);
      if (r0 < r1 && x0 < x1) band.fill(x0, r0, x1, r1, rgb_of(run.highlight));
    }

    const float size_px = run.size * s;
    const std::uint32_t size_q = base::saturate_cast<std::uint32_t>(std::round(size_px * 4.0f));
    if (size_q == 0) continue;  // below an eighth of a pixel: nothing shows
    const GlyphCache::FaceRef face = cache.face(fonts.select(run.family, run.bold, run.italic));
    const std::int64_t baseline = std::int64_t{band.px(run.baseline)} - band.first_row;
    const std::int64_t row_lo = rows.top - band.first_row;
    const std::int64_t row_hi = rows.end - band.first_row;
    const Rgb colour = rgb_of(run.color);
    for (const layout::Glyph& g : run.glyphs) {
      const raster::GlyphBitmap& bitmap = cache.glyph(face, size_q, g.glyph);
      if (!bitmap.empty()) blend_glyph(band.canvas, bitmap, band.px(g.x), baseline, colour, row_lo, row_hi);
    }
  }
}

}  // namespace snapshot::detail
