/*
 * Draws into a buffer of three bytes per pixel, red first. Rectangles and glyph bitmaps are cut to
 * the canvas through clip before their loops run, so those loops write without testing each pixel,
 * while single-pixel calls test contains. Positions are 64-bit so that a 32-bit coordinate plus a
 * size cannot wrap before the cut. Opaque drawing overwrites the bytes; partial coverage goes
 * through detail::blend_over.
 */
#include "snapshot/canvas.h"

#include <algorithm>

#include "base/panic.h"
#include "blend.h"

namespace snapshot {

namespace {

// [lo, hi) cut to [0, size).
struct Span {
  std::int64_t lo;
  std::int64_t hi;
  bool empty() const { return lo >= hi; }
};
// A range wholly off the canvas comes back with hi at or below lo, which empty() reports: clip(-5,
// -2, 100) gives [0, -2).
Span clip(std::int64_t lo, std::int64_t hi, std::uint32_t size) {
  return {std::max<std::int64_t>(lo, 0), std::min<std::int64_t>(hi, size)};
}

}  // namespace

Canvas::Canvas(std::uint32_t width, std::uint32_t height) { reset(width, height); }

void Canvas::reset(std::uint32_t width, std::uint32_t height) {
  width_ = std::clamp<std::uint32_t>(width, 1, kMaxCanvasSide);
  // Uses the width already clamped above, which keeps the divisor from being zero and width_ *
  // height_ within kMaxCanvasPixels.
  height_ = std::min(std::clamp<std::uint32_t>(height, 1, kMaxCanvasSide), kMaxCanvasPixels / width_);
  pixels_.assign(std::size_t{width_} * height_ * 3, 255);
}

Rgb Canvas::at(std::uint32_t x, std::uint32_t y) const {
  TAVRIN_ASSERT(contains(x, y));
  const std::size_t i = offset(x, y);
  return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

void Canvas::put(std::int64_t x, std::int64_t y, Rgb colour) {
  if (!contains(x, y)) return;
  std::uint8_t* p = pixels_.data() + offset(x, y);
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
}

void Canvas::blend(std::int64_t x, std::int64_t y, Rgb colour, float a) {
  // The negated comparison drops a NaN opacity as well.
  if (!(a > 0.0f) || !contains(x, y)) return;
  detail::blend_over(pixels_.data() + offset(x, y), colour, std::min(a, 1.0f));
}

void Canvas::fill_rect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, Rgb colour) {
  if (w <= 0 || h <= 0) return;
  const Span cols = clip(x, x + w, width_);
  const Span rows = clip(y, y + h, height_);
  if (cols.empty() || rows.empty()) return;
  for (std::int64_t r = rows.lo; r < rows.hi; ++r) {
    std::uint8_t* p = pixels_.data() + offset(cols.lo, r);
    for (std::int64_t c = cols.lo; c < cols.hi; ++c, p += 3) {
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  }
}

void Canvas::blit_coverage(const raster::GlyphBitmap& bitmap, std::int32_t x, std::int32_t y, std::uint32_t bgr) {
  if (bitmap.empty() || bitmap.coverage.size() < std::size_t{bitmap.width} * bitmap.height) return;
  const Rgb colour = Rgb::from_bgr(bgr);
  // Canvas position of the bitmap's top-left pixel, and the part of the
  // bitmap that lands on the canvas.
  const std::int64_t x0 = std::int64_t{x} + bitmap.left;
  const std::int64_t y0 = std::int64_t{y} + bitmap.top;
  const Span cols = clip(x0, x0 + bitmap.width, width_);
  const Span rows = clip(y0, y0 + bitmap.height, height_);
  if (cols.empty() || rows.empty()) return;
  for (std::int64_t r = rows.lo; r < rows.hi; ++r) {
    // With y0 = -3 the first visible canvas row, r = 0, reads bitmap row 3; columns are shifted by
    // x0 the same way.
    const std::uint8_t* coverage = bitmap.coverage.data() + static_cast<std::size_t>(r - y0) * bitmap.width;
    for (std::int64_t c = cols.lo; c < cols.hi; ++c) {
      const std::uint8_t k = coverage[c - x0];
      if (k == 0) continue;
      detail::blend_over(pixels_.data() + offset(c, r), colour, static_cast<float>(k) / 255.0f);
    }
  }
}

void Canvas::stroke_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t bgr) {
  const Rgb colour = Rgb::from_bgr(bgr);
  // Last column inside the box: x = 10 and w = 5 cover columns 10 to 14.
  const std::int64_t right = std::int64_t{x} + w - 1;
  const std::int64_t bottom = std::int64_t{y} + h - 1;
  if (w > 0) {
    fill_rect(x, y, w, 1, colour);
    fill_rect(x, bottom, w, 1, colour);
  }
  if (h >= 1) {
    fill_rect(x, y, 1, h, colour);
    fill_rect(right, y, 1, h, colour);
  }
}

}  // namespace snapshot
