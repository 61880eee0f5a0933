// Glyph rasteriser: one TrueType outline (quadratic contours in font units,
// y up) to an 8-bit anti-aliased coverage bitmap at an em size in pixels.
//
// Curves are flattened into 8 segments each; every pixel row is sampled on
// four sub-scanlines, each span between crossings is covered exactly in x,
// and the nonzero winding rule decides what is inside. The arithmetic is in
// 32-bit floats and fixed step by step, so the same outline gives the same
// bytes natively and in the engine module. The function is pure: no state,
// no caches (the page renderer caches bitmaps per glyph and size).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "font/outline.h"

namespace raster {

// Coverage bytes of one glyph: 0 uncovered, 255 fully covered, row-major,
// top row first. `left` and `top` place the top-left pixel relative to the
// glyph origin (pen position on the baseline), x right and y down: pixel
// (col, row) belongs at (pen x + left + col, baseline y + top + row).
struct GlyphBitmap {
  std::vector<std::uint8_t> coverage;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;

  bool empty() const { return width == 0 || height == 0; }
  std::uint8_t at(std::uint32_t col, std::uint32_t row) const {
    return coverage[static_cast<std::size_t>(row) * width + col];
  }

  friend bool operator==(const GlyphBitmap&, const GlyphBitmap&) = default;
};

// A bitmap is at most this many pixels wide and high, and holds at most
// kMaxBitmapPixels: an absurd size or a stray far point cannot make one
// allocation exhaust memory. A larger glyph keeps its top-left part (its
// `left` and `top` stay exact, so what is kept lands in the right place).
inline constexpr std::uint32_t kMaxBitmapSide = 8192;
inline constexpr std::uint32_t kMaxBitmapPixels = std::uint32_t{1} << 24;

// The glyph at `size_px` pixels per em. Never fails: no contours, a zero
// `units_per_em`, a size or outline coordinates that are not finite (or
// beyond any drawable range) give the empty bitmap (0 x 0, no bytes), and
// so does an outline no real glyph comes near: more than 65 536 points or
// contours, or tens of millions of crossings with the sub-scanlines. A
// glyph smaller than a pixel still gets a 1 x 1 bitmap.
GlyphBitmap rasterize(const font::Outline& outline, std::uint16_t units_per_em, float size_px);

// The same for contours given as font::Outline keeps them: all points in one
// buffer and, per contour, one past the index of its last point. Ends that
// run backwards or past the buffer are cut to it.
GlyphBitmap rasterize(std::span<const font::OutlinePoint> points, std::span<const std::uint32_t> contour_ends,
                      std::uint16_t units_per_em, float size_px);

}  // namespace raster
