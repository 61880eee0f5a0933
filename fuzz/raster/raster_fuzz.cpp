// Any outline, size and placement: the bitmap is well formed and within its
// limits; for outlines of ordinary size it is, byte for byte, what the plain
// reference rasteriser of the tests makes; and blitting it into a small canvas and patching a page image with
// that canvas stay inside their buffers. The input also serves as a page
// image for the patch, so damaged headers come through too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster/raster.h"
#include "reference_rasterizer.h"
#include "snapshot/canvas.h"
#include "snapshot/image_encoding.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  template <class T>
  T take() {
    T v{};
    const std::size_t n = std::min(sizeof v, size_ - at_);
    std::memcpy(&v, data_ + at_, n);
    at_ += n;
    return v;
  }
  bool done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // Mostly an em of 64 units or more, so that bitmaps stay small and runs
  // many; now and then any value, 0 included.
  const auto em_bits = in.take<std::uint16_t>();
  const std::uint16_t units_per_em = em_bits >= 0xF000 ? static_cast<std::uint16_t>(em_bits % 0x1000)
                                                       : static_cast<std::uint16_t>(64 + em_bits % 2048);
  // Mostly glyph sizes up to 64 px; now and then up to 512 px or a raw
  // float (NaN, infinity).
  const auto size_bits = in.take<std::uint16_t>();
  float size_px = static_cast<float>(size_bits % 512) / 8.0f;
  if (size_bits >= 0xF000) size_px = static_cast<float>(size_bits % 512);
  if (size_bits >= 0xFF00) size_px = in.take<float>();
  const auto x = in.take<std::int32_t>();
  const auto y = in.take<std::int32_t>();

  // Outlines with coordinates over the whole 16-bit range make bitmaps of
  // the largest size, slow to scan: only one input in sixteen has them.
  const bool far_points = size_bits >= 0xF000;

  std::vector<font::OutlinePoint> points;
  std::vector<std::uint32_t> ends;
  bool damaged_ends = false;
  while (!in.done() && points.size() < 4096) {
    const auto flags = in.take<std::uint8_t>();
    const bool wide = far_points && (flags & 0x10) != 0;
    const float px = wide ? static_cast<float>(in.take<std::int16_t>()) : static_cast<float>(in.take<std::int8_t>());
    const float py = wide ? static_cast<float>(in.take<std::int16_t>()) : static_cast<float>(in.take<std::int8_t>());
    points.push_back({px, py, (flags & 1) != 0});
    if ((flags & 6) == 6) ends.push_back(static_cast<std::uint32_t>(points.size()));
    if ((flags & 0xF8) == 0xF8) {
      ends.push_back(in.take<std::uint32_t>());  // damaged ends too
      damaged_ends = true;
    }
  }
  if (!points.empty()) ends.push_back(static_cast<std::uint32_t>(points.size()));

  const raster::GlyphBitmap bitmap = raster::rasterize(points, ends, units_per_em, size_px);
  check(bitmap.coverage.size() == std::size_t{bitmap.width} * bitmap.height);
  check(bitmap.width <= raster::kMaxBitmapSide && bitmap.height <= raster::kMaxBitmapSide);
  check(bitmap.coverage.size() <= raster::kMaxBitmapPixels);
  check((bitmap.width == 0) == (bitmap.height == 0));
  // The reference has no guards of its own: it gets glyph-sized outlines
  // with contour ends as a font gives them.
  if (!far_points && !damaged_ends && points.size() <= 512) {
    const raster::GlyphBitmap expected = raster_reference::rasterize(points, ends, units_per_em, size_px);
    check(bitmap.width == expected.width && bitmap.height == expected.height);
    check(bitmap.left == expected.left && bitmap.top == expected.top);
    check(bitmap.coverage == expected.coverage);
  }

  snapshot::Canvas canvas(17, 9);
  canvas.blit_coverage(bitmap, x % 64, y % 64, 0x00336699);
  canvas.stroke_rect(x, y, static_cast<std::int32_t>(size_bits) - 100, static_cast<std::int32_t>(units_per_em) - 100,
                     0xFF);

  std::vector<std::uint8_t> image(data, data + size);
  const std::vector<std::uint8_t> before = image;
  if (!canvas.patch_bmp_rows(image, static_cast<std::uint32_t>(y)).ok()) check(image == before);
  std::vector<std::uint8_t> page = snapshot::encode_bmp24(snapshot::Canvas(23, 5));
  check(canvas.patch_bmp_rows(page, static_cast<std::uint32_t>(x) % 8).ok());
  return 0;
}
