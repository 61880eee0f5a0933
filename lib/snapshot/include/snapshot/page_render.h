// The page renderer: one laid-out page, or a band of its pixel rows, painted
// into a canvas at a scale in pixels per point. Every raster image of a page
// comes from here: page images, previews, thumbnails, print bands and the
// engine module's 64-row strips.
//
// Painting order: the page's grey edge, the background image, cell
// shading, pictures and barcodes, text runs (each run's highlight under its
// glyphs), underlines and other rules, cell borders, the repeated registry
// number, and last the overlays (the verification QR code). A length of v
// points becomes round(v × scale) pixels, halves away from zero.
//
// A band is the same pixels as the rows it covers in the whole page, whatever
// the band's height: every drawable is first tested against the band and
// then drawn clipped to it, and each draws only inside the rows its strip
// signature is filed under (a text run inside the rows from one em above
// its baseline to 0.4 em below it, a border inside its box), so that a strip
// whose signature has not changed never needs painting again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "layout/page.h"
#include "snapshot/canvas.h"
#include "snapshot/fontset.h"
#include "snapshot/glyph_cache.h"
#include "snapshot/image_encoding.h"

namespace snapshot {

// Pixel columns and rows of a whole page: ceil(page size × scale), saturating;
// 0 for NaN or a negative product.
std::uint32_t page_columns(const layout::LayoutResult& layout, float scale);
std::uint32_t page_rows(const layout::LayoutResult& layout, float scale);

// Page rows first_row … end_row − 1 of `page` (one of `layout`'s pages),
// faces taken from `fonts`, glyph bitmaps from `cache`. The canvas is
// max(1, page columns) wide and max(1, end_row − first_row) high, within the
// canvas limits. Never fails: a picture that does not decode, a background
// the program does not know or a glyph without an outline loses only its own
// pixels.
Canvas render_page_region(const layout::Page& page, const layout::LayoutResult& layout,
                          const fontset::FontSet& fonts, float scale, GlyphCache& cache, std::int32_t first_row,
                          std::int32_t end_row);

// The same, painted into `canvas`, which is made the band's size and white
// first and keeps its storage when large enough: a caller painting band
// after band or page after page takes fresh memory once.
void render_page_region_into(Canvas& canvas, const layout::Page& page, const layout::LayoutResult& layout,
                             const fontset::FontSet& fonts, float scale, GlyphCache& cache, std::int32_t first_row,
                             std::int32_t end_row);

// The whole page `page_index` of `layout` as a 24-bit BMP file or a PNG file.
// Fails with "sayfa yok: <index>" when the layout has no such page.
base::Result<std::vector<std::uint8_t>> render_page_bmp(const layout::LayoutResult& layout,
                                                        const fontset::FontSet& fonts, std::uint64_t page_index,
                                                        float scale, GlyphCache& cache);
base::Result<std::vector<std::uint8_t>> render_page_png(const layout::LayoutResult& layout,
                                                        const fontset::FontSet& fonts, std::uint64_t page_index,
                                                        float scale, GlyphCache& cache);

// Whole pages as PNG files one after another (page images written to files),
// with one canvas and one encoder's buffers kept from page to page: the same
// files as render_page_png without fresh memory for every page.
class PagePngWriter {
 public:
  // The file of page `page_index`, valid until the next call; fails as
  // render_page_png does.
  base::Result<std::span<const std::uint8_t>> page(const layout::LayoutResult& layout,
                                                   const fontset::FontSet& fonts, std::uint64_t page_index,
                                                   float scale, GlyphCache& cache);

 private:
  Canvas canvas_{1, 1};
  PngEncoder encoder_;
};

}  // namespace snapshot
