// The page renderer's stages in painting order, and whole-page images.
#include "snapshot/page_render.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/number_text.h"
#include "base/numeric.h"
#include "render_band.h"
#include "snapshot/image_encoding.h"
#include "snapshot/watermark.h"

namespace snapshot {

namespace {

using detail::Band;
using detail::rgb_of;

// The page's outermost pixel rows and columns: grey 180 (0x00BBGGRR).
constexpr std::uint32_t kPageEdge = 0xB4B4B4;

void draw_fills(const Band& band, const std::vector<layout::Fill>& fills) {
  for (const layout::Fill& f : fills) {
    const std::int64_t x = band.px(f.x);
    const std::int64_t y = band.px(f.y);
    // The right edge is measured from the unclipped x, so a fill at -5 that is 20 wide covers 0 to
    // 15 and not 0 to 20. The sums are 64-bit because the converted values may be saturated.
    band.fill(std::max<std::int64_t>(x, 0), y, std::min(x + band.px(f.w), band.page_columns), y + band.px(f.h),
              rgb_of(f.color));
  }
}

// Horizontal bands from the start point: the layout makes no other rules.
void draw_rules(const Band& band, const std::vector<layout::Rule>& rules) {
  for (const layout::Rule& rule : rules) {
    const std::int64_t y = band.px(rule.y0);
    // A rule too thin to convert to a whole pixel is still drawn one pixel thick.
    const std::int64_t thickness = std::max(1, band.px(rule.width));
    if (!band.reaches(y, y + thickness)) continue;
    band.fill(band.px(rule.x0), y, band.px(rule.x1), y + thickness, rgb_of(rule.color));
  }
}

// Each side grows inward from the box's edge and stays inside the box, so a
// stroke wider than the box fills it rather than spilling out.
void draw_borders(const Band& band, const std::vector<layout::BorderBox>& borders) {
  using B = layout::BorderBox;
  for (const B& box : borders) {
    const std::int64_t y0 = band.px(box.y);
    const std::int64_t y1 = y0 + band.px(box.h);
    // Tested before the horizontal work, so boxes wholly above or below the band cost little.
    if (!band.reaches(y0, y1)) continue;
    const std::int64_t x0 = band.px(box.x);
    const std::int64_t x1 = x0 + band.px(box.w);
    const std::int64_t t = std::max(1, band.px(box.width));
    const Rgb colour = rgb_of(box.color);
    // The min and max hold each stroke to the box. For rows 100 to 110 and a stroke of 15, the top
    // side ends at 110 instead of 115 and the bottom side starts at 100 instead of 95. Where two
    // sides meet, the corner is painted twice in the same colour.
    if (box.sides & B::kTop) band.fill(x0, y0, x1, std::min(y0 + t, y1), colour);
    if (box.sides & B::kBottom) band.fill(x0, std::max(y1 - t, y0), x1, y1, colour);
    if (box.sides & B::kLeft) band.fill(x0, y0, std::min(x0 + t, x1), y1, colour);
    if (box.sides & B::kRight) band.fill(std::max(x1 - t, x0), y0, x1, y1, colour);
  }
}

}  // namespace

// Rounded up so that a partly covered last column is kept: a width of 595.3 at scale 1 gives 596.
std::uint32_t page_columns(const layout::LayoutResult& layout, float scale) {
  return base::saturate_cast<std::uint32_t>(std::ceil(layout.page_width * scale));
}

std::uint32_t page_rows(const layout::LayoutResult& layout, float scale) {
  return base::saturate_cast<std::uint32_t>(std::ceil(layout.page_height * scale));
}

Canvas render_page_region(const layout::Page& page, const layout::LayoutResult& layout,
                          const fontset::FontSet& fonts, float scale, GlyphCache& cache, std::int32_t first_row,
                          std::int32_t end_row) {
  // The size here is a placeholder; the call below resets the canvas to the region's size.
  Canvas canvas(1, 1);
  render_page_region_into(canvas, page, layout, fonts, scale, cache, first_row, end_row);
  return canvas;
}

// Paints page rows first_row up to but not including end_row; canvas row 0 is page row first_row.
// The caller's canvas is reset, so one canvas can serve many regions of different heights.
void render_page_region_into(Canvas& canvas, const layout::Page& page, const layout::LayoutResult& layout,
                             const fontset::FontSet& fonts, float scale, GlyphCache& cache, std::int32_t first_row,
                             std::int32_t end_row) {
  const std::int32_t columns = detail::ceil_px(layout.page_width * scale);
  const std::int32_t rows = detail::ceil_px(layout.page_height * scale);
  // An empty or reversed range still yields one row. The subtraction is widened because the
  // distance between two 32-bit rows may not fit in 32 bits.
  const std::int64_t band_rows = std::max<std::int64_t>(1, std::int64_t{end_row} - first_row);
  canvas.reset(base::saturate_cast<std::uint32_t>(std::max(1, columns)), base::saturate_cast<std::uint32_t>(band_rows));
  // A band taller than a canvas may be keeps the rows the canvas holds.
  const Band band{canvas, scale, first_row, first_row + std::int64_t{canvas.height()}, columns, rows};

  // The frame is that of the whole page, shifted into canvas rows: for a band starting at row 200
  // its top edge lies at -200, so the band does not get a top edge of its own.
  canvas.stroke_rect(0, base::saturate_cast<std::int32_t>(-std::int64_t{first_row}), columns, rows,
                     kPageEdge);
  detail::draw_background(band, page);
  // The verification footer's square and code lie under everything else,
  // so that text reaching into the bottom corner (a right-aligned page
  // number, the body's last line) stays readable over the white square.
  draw_fills(band, page.overlays);
  // From here each stage paints over the ones before it, so the order of these calls decides what
  // stays visible: shading lies beneath images, text above images, and rules and borders above
  // text.
  draw_fills(band, page.shading);
  detail::draw_images(band, page, fonts);
  detail::draw_runs(band, page, fonts, cache);
  draw_rules(band, page.rules);
  draw_borders(band, page.borders);
  // Drawn last, over the finished page, and given the band's actual rows, which may be fewer than
  // were asked for.
  if (layout.sicil) {
    draw_sicil_watermark(canvas, fonts, *layout.sicil, layout.sicil_alpha, scale, band.first_row, band.end_row,
                         layout.page_width, layout.page_height);
  }
}

namespace {

// Shared by the BMP and PNG paths. A page index past the end is an error and leaves the canvas
// untouched; the test comes before the index is narrowed to size_t.
base::Status<std::string> render_whole_page(Canvas& canvas, const layout::LayoutResult& layout,
                                            const fontset::FontSet& fonts, std::uint64_t page_index, float scale,
                                            GlyphCache& cache) {
  if (page_index >= layout.pages.size()) return base::Err{"sayfa yok: " + base::decimal(page_index)};
  const std::int32_t rows = base::saturate_cast<std::int32_t>(page_rows(layout, scale));
  render_page_region_into(canvas, layout.pages[static_cast<std::size_t>(page_index)], layout, fonts, scale, cache, 0,
                          rows);
  return base::ok_status;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> render_page_bmp(const layout::LayoutResult& layout,
                                                        const fontset::FontSet& fonts, std::uint64_t page_index,
                                                        float scale, GlyphCache& cache) {
  Canvas canvas(1, 1);
  // An error returns to the caller from here, so the encoder sees only a canvas that was painted.
  TRY(render_whole_page(canvas, layout, fonts, page_index, scale, cache));
  return encode_bmp24(canvas);
}

base::Result<std::vector<std::uint8_t>> render_page_png(const layout::LayoutResult& layout,
                                                        const fontset::FontSet& fonts, std::uint64_t page_index,
                                                        float scale, GlyphCache& cache) {
  Canvas canvas(1, 1);
  TRY(render_whole_page(canvas, layout, fonts, page_index, scale, cache));
  return encode_png_rgb(canvas);
}

// Canvas and encoder are members, so their buffers carry over from page to page. The returned span
// points into the encoder's buffer: it holds until the next call and must not outlive the writer.
// One writer therefore serves one thread at a time.
base::Result<std::span<const std::uint8_t>> PagePngWriter::page(const layout::LayoutResult& layout,
                                                                const fontset::FontSet& fonts,
                                                                std::uint64_t page_index, float scale,
                                                                GlyphCache& cache) {
  TRY(render_whole_page(canvas_, layout, fonts, page_index, scale, cache));
  return encoder_.encode(canvas_);
}

}  // namespace snapshot
