// The RGB pixel buffer that pages, page bands and barcode pictures are
// painted into before they are encoded or handed to the page script.
//
// Three bytes a pixel (red, green, blue), row-major, top row first; pixel
// (x, y) starts at byte 3 × (y × width + x). A canvas starts white. Every
// pixel write is clipped on its own: a shape partly outside keeps its inside
// part, and nothing else is clipped.
//
// Colours come in two byte orders. Canvas operations named after their
// callers (blit_coverage, stroke_rect) take 0x00BBGGRR, red in the lowest
// byte, the top byte ignored; the pixel operations take an Rgb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "raster/raster.h"

namespace snapshot {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  // 0x00BBGGRR, red in the lowest byte.
  static constexpr Rgb from_bgr(std::uint32_t bgr) {
    return {static_cast<std::uint8_t>(bgr), static_cast<std::uint8_t>(bgr >> 8), static_cast<std::uint8_t>(bgr >> 16)};
  }

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kWhite{255, 255, 255};

// A canvas is at most this wide or high, and holds at most kMaxCanvasPixels
// (192 MiB): a hostile page size or scale cannot exhaust memory. An A3 page
// at the largest screen scale (6 pixels per point) still fits whole.
inline constexpr std::uint32_t kMaxCanvasSide = 32768;
inline constexpr std::uint32_t kMaxCanvasPixels = std::uint32_t{1} << 26;

class Canvas {
 public:
  // A white canvas of width × height pixels. Each side is raised to at
  // least 1 and cut to kMaxCanvasSide; a canvas that would still hold more
  // than kMaxCanvasPixels loses rows at the bottom.
  Canvas(std::uint32_t width, std::uint32_t height);
  // Makes this a white canvas of width × height pixels under the same rules,
  // keeping its storage when it is large enough.
  void reset(std::uint32_t width, std::uint32_t height);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  std::span<std::uint8_t> pixels() { return pixels_; }

  bool contains(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // The pixel at (x, y), which must lie inside the canvas.
  Rgb at(std::uint32_t x, std::uint32_t y) const;

  // Replaces the pixel's colour.
  void put(std::int64_t x, std::int64_t y, Rgb colour);
  // Mixes the colour in with opacity a: nothing when a is not above 0 (or
  // not a number), a is lowered to at most 1, and each channel becomes
  // trunc(clamp(a × colour + old × (1 − a) + 0.5, 0, 255)) in 32-bit floats.
  void blend(std::int64_t x, std::int64_t y, Rgb colour, float a);
  // Replaces columns x .. x + w − 1 of rows y .. y + h − 1; nothing when w or
  // h is not positive.
  void fill_rect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, Rgb colour);

  // Paints a glyph's coverage in one colour (0x00BBGGRR) with its origin at
  // (x, y): bitmap pixel (col, row) blends into (x + left + col, y + top + row)
  // with opacity coverage / 255, so coverage 0 leaves a pixel as it is.
  void blit_coverage(const raster::GlyphBitmap& bitmap, std::int32_t x, std::int32_t y, std::uint32_t bgr);

  // A one-pixel outline in colour 0x00BBGGRR, written opaque. When w > 0 the
  // top edge on row y and the bottom edge on row y + h − 1, over columns
  // x .. x + w − 1; when h >= 1 the left edge on column x and the right edge
  // on column x + w − 1, over rows y .. y + h − 1.
  void stroke_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t bgr);

  // Writes this canvas into the pixel array of a page image made by
  // encode_bmp24, as the page rows that begin at row y0; the image is
  // modified in place. The image's size comes from its own header. Rows
  // past the image's bottom and columns past its right edge are left out;
  // y0 at or past the bottom writes nothing. An image that is not a 24-bit
  // bottom-up BMP holding all the pixels its header states is refused and
  // left as it was.
  base::Status<std::string> patch_bmp_rows(std::span<std::uint8_t> image, std::uint32_t y0) const;

 private:
  std::size_t offset(std::int64_t x, std::int64_t y) const {
    return (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 3;
  }

  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace snapshot
