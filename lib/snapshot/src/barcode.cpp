/*
 * Draws a text as Code 39 bars with a readable caption beneath, either straight onto a canvas or
 * as a PNG of its own. The picture function sizes a canvas from the encoded bar units and then
 * runs the same drawing routine on it, so both outputs share one geometry. Layout is in points,
 * multiplied by a scale and rounded to pixels only when an edge or glyph is placed. A text that
 * cannot be encoded leaves the canvas untouched, or yields no picture.
 */
#include "snapshot/barcode.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "base/utf8.h"
#include "layout/code39.h"
#include "raster/raster.h"
#include "snapshot/base64.h"
#include "snapshot/image_encoding.h"

namespace snapshot {

namespace {

constexpr float kBarHeightPt = 30.0f;
constexpr float kCaptionSizePt = 10.08f;
constexpr float kPtPerUnit = 0.9f;
constexpr float kPictureHeightPt = 44.0f;
constexpr float kPictureScale = 3.0f;

// Points to pixels: halves away from zero, saturating, NaN to 0.
std::int32_t to_px(float v) { return base::saturate_cast<std::int32_t>(std::round(v)); }

}  // namespace

// Rows y0 (inclusive) to y1 (exclusive) limit the bars and are counted before row_offset, which is
// added only when drawing.
void draw_barcode(Canvas& canvas, const fontset::FontSet& fonts, std::string_view text, const layout::ImageBox& item,
                  float scale, std::int32_t row_offset, std::int32_t y0, std::int32_t y1) {
  const auto bars = layout::code39::encode(text);
  if (!bars) return;
  const float s = scale;
  const std::uint32_t units = layout::code39::total_units(*bars);
  const float x0 = item.x * s;
  const float width = item.w * s;

  // Bars: every module advances a float pen; a bar fills whole columns
  // between its rounded edges.
  const std::int64_t top = to_px(item.y * s);
  // At least one row, however small the scale. The 64-bit type keeps top + height from overflowing
  // when to_px saturates.
  const std::int64_t height = std::max<std::int64_t>(1, to_px(kBarHeightPt * s));
  const std::int64_t first = std::max<std::int64_t>(top, y0);
  const std::int64_t end = std::min<std::int64_t>(y1, top + height);
  const float unit = width / static_cast<float>(std::max<std::uint32_t>(units, 1));
  float pen = x0;
  for (const layout::code39::Bar& bar : *bars) {
    // Both edges come from the running pen, so neighbours share an edge without gap or overlap.
    // With 2.7 px units from 0, edges fall at 0, 3 and 5: widths of 3 and 2.
    const std::int64_t left = to_px(pen);
    pen = pen + unit * static_cast<float>(bar.units);
    const std::int64_t right = to_px(pen);
    if (bar.dark && end > first) canvas.fill_rect(left, first + row_offset, right - left, end - first, Rgb{0, 0, 0});
  }

  // Caption, centred on the item's width.
  std::u32string caption = U"*";
  // ASCII lower case becomes upper case; the asterisks stand for Code 39's start and stop
  // character.
  for (const char32_t c : base::decode_utf8(text)) caption += (c >= U'a' && c <= U'z') ? c - 32 : c;
  caption += U'*';
  const font::Font& face = fonts.select("Consolas", false, false);
  const std::uint16_t upem = face.units_per_em();
  const float size_px = kCaptionSizePt * s;
  std::vector<font::GlyphId> glyphs;
  std::vector<float> advances;
  // Centring needs the full width, so all advances are measured before any glyph is drawn.
  float total = 0;
  for (const char32_t c : caption) {
    const font::GlyphId glyph = face.glyph_for_char(c).value_or(0);
    const float advance =
        upem == 0 ? 0.0f : static_cast<float>(face.advance(glyph).value_or(0)) / static_cast<float>(upem) * size_px;
    glyphs.push_back(glyph);
    advances.push_back(advance);
    total += advance;
  }
  const std::int64_t baseline = to_px((item.y + kBarHeightPt) * s + size_px);
  // A caption wider than the item starts left of it and overhangs both sides equally.
  float caption_pen = x0 + (width - total) / 2.0f;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto outline = face.outline(glyphs[i]);
    const raster::GlyphBitmap bitmap =
        outline ? raster::rasterize(*outline, upem, size_px) : raster::GlyphBitmap{};
    const std::int64_t row = baseline + row_offset;
    if (row >= INT32_MIN && row <= INT32_MAX) canvas.blit_coverage(bitmap, to_px(caption_pen), static_cast<std::int32_t>(row), 0);
    // Advances even when the glyph has no outline, which keeps spaces.
    caption_pen += advances[i];
  }
}

std::optional<BarcodePicture> barcode_png_base64(std::string_view text, const fontset::FontSet& fonts) {
  const auto bars = layout::code39::encode(text);
  if (!bars) return std::nullopt;
  const float width_pt = kPtPerUnit * static_cast<float>(layout::code39::total_units(*bars));
  const std::uint32_t width_px =
      std::max<std::uint32_t>(1, base::saturate_cast<std::uint32_t>(std::ceil(kPictureScale * width_pt)));
  // Checked before the canvas is allocated.
  if (width_px > kMaxCanvasSide) return std::nullopt;
  const std::uint32_t height_px = static_cast<std::uint32_t>(kPictureHeightPt * kPictureScale);
  Canvas canvas(width_px, height_px);
  layout::ImageBox item;
  item.barcode = std::string(text);
  item.w = width_pt;
  item.h = kPictureHeightPt;
  draw_barcode(canvas, fonts, text, item, kPictureScale, 0, 0, static_cast<std::int32_t>(height_px));
  return BarcodePicture{base64_encode(encode_png_rgb(canvas)), width_pt, kPictureHeightPt};
}

}  // namespace snapshot
