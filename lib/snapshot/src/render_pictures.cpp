// The picture stages: the page background, and the page's pictures and
// barcodes. Pictures come scaled to their pixel box from the process-wide
// caches, so a band repaint neither decodes nor resamples; only the rows of
// the band are blended. A picture that does not decode is simply absent.
#include <algorithm>
#include <bit>
#include <cstring>

#include "blend.h"
#include "render_band.h"
#include "snapshot/background.h"
#include "snapshot/barcode.h"
#include "snapshot/image_scale.h"

namespace snapshot::detail {

namespace {

// Opaque pixels (the most common) are copied, which blending would give too.
void blend_pixel(std::uint8_t* p, std::uint8_t r, std::uint8_t g, std::uint8_t b, float a) {
  if (a >= 1.0f) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
  } else {
    blend_over(p, Rgb{r, g, b}, a);
  }
}

// The part of a picture of w × h pixels placed with its top-left pixel at
// page pixel (x, y) that lands on the band: picture rows [r0, r1) and
// columns [c0, c1); empty when r0 >= r1 or c0 >= c1.
struct Visible {
  std::int64_t r0, r1, c0, c1;
  bool empty() const { return r0 >= r1 || c0 >= c1; }
};
Visible visible(const Band& band, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return {std::max<std::int64_t>(0, band.first_row - y), std::min<std::int64_t>(h, band.end_row - y),
          std::max<std::int64_t>(0, -x), std::min<std::int64_t>(w, std::int64_t{band.canvas.width()} - x)};
}

std::uint8_t* canvas_pixel(const Band& band, std::int64_t x, std::int64_t page_row) {
  return band.canvas.pixels().data() +
         (static_cast<std::size_t>(page_row - band.first_row) * band.canvas.width() + static_cast<std::size_t>(x)) * 3;
}

// The part of a picture's or background's box that lies on the page, the
// same for every band of the page: only that part is scaled, once for all
// the page's bands, so a box far larger than the page costs a page of
// pixels at most.
BoxPart page_part(const Band& band, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return BoxPart{static_cast<std::uint32_t>(std::clamp<std::int64_t>(-x, 0, w)),
                 static_cast<std::uint32_t>(std::clamp<std::int64_t>(-y, 0, h)),
                 static_cast<std::uint32_t>(std::clamp<std::int64_t>(band.page_columns - x, 0, w)),
                 static_cast<std::uint32_t>(std::clamp<std::int64_t>(band.page_rows - y, 0, h))};
}

std::uint64_t load_u64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether all of n RGBA pixels are opaque: every alpha byte ANDed, two
// pixels at a time.
bool opaque_run(const std::uint8_t* rgba, std::size_t n) {
  std::uint8_t alpha = 0xFF;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t all = ~std::uint64_t{0};
    for (; i + 2 <= n; i += 2) all &= load_u64(rgba + i * 4);
    alpha = static_cast<std::uint8_t>(all >> 24) & static_cast<std::uint8_t>(all >> 56);
  }
  for (; i < n; ++i) alpha &= rgba[i * 4 + 3];
  return alpha == 0xFF;
}

// n opaque RGBA pixels copied as RGB. Four pixels at a time on
// little-endian machines, their twelve colour bytes gathered into an eight-
// and a four-byte store; one pixel at a time after that, four bytes each,
// the fourth landing on the next pixel's first byte, which its own copy
// then writes; three bytes for the last.
void copy_opaque(std::uint8_t* rgb, const std::uint8_t* rgba, std::size_t n) {
  if (n == 0) return;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= n; i += 4) {
      const std::uint64_t a = load_u64(rgba + i * 4);
      const std::uint64_t b = load_u64(rgba + i * 4 + 8);
      const std::uint64_t first = (a & 0xFFFFFF) | (a >> 32 & 0xFFFFFF) << 24 | (b & 0xFFFF) << 48;
      const std::uint32_t second = static_cast<std::uint32_t>((b >> 16 & 0xFF) | (b >> 32 & 0xFFFFFF) << 8);
      std::memcpy(rgb + i * 3, &first, 8);
      std::memcpy(rgb + i * 3 + 8, &second, 4);
    }
    if (i == n) return;
  }
  for (; i + 1 < n; ++i) std::memcpy(rgb + i * 3, rgba + i * 4, 4);
  std::memcpy(rgb + (n - 1) * 3, rgba + (n - 1) * 4, 3);
}

void draw_picture(const Band& band, const layout::ImageBox& item, std::int64_t y, std::int64_t h) {
  const std::int64_t w = std::max(1, band.px(item.w));
  const std::int64_t x = band.px(item.x);
  const BoxPart part = page_part(band, x, y, w, h);
  const auto picture = scaled_image_cached(item.data, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), part);
  if (!picture) return;
  // The stored part, placed on the page.
  const std::int64_t px = x + picture->x0;
  const std::int64_t py = y + picture->y0;
  const Visible v = visible(band, px, py, picture->width, picture->height);
  for (std::int64_t r = v.r0; r < v.r1; ++r) {
    const ScaledPixel* source = picture->pixels.data() + static_cast<std::size_t>(r) * picture->width;
    std::uint8_t* p = canvas_pixel(band, px + v.c0, py + r);
    for (std::int64_t c = v.c0; c < v.c1; ++c, p += 3) {
      const ScaledPixel& s = source[c];
      if (s.a > 0.001f) blend_pixel(p, s.r, s.g, s.b, s.a);
    }
  }
}

// The barcode drawer paints its caption wherever the face puts it; drawn
// through a canvas of the box's rows, it cannot reach rows outside the box,
// which are all its strip signature covers.
void draw_barcode_clipped(const Band& band, const layout::ImageBox& item, const fontset::FontSet& fonts,
                          std::int64_t y, std::int64_t h) {
  const std::int64_t r0 = std::max(y, band.first_row);
  const std::int64_t r1 = std::min(y + h, band.end_row);
  Canvas rows(band.canvas.width(), static_cast<std::uint32_t>(r1 - r0));
  const std::size_t stride = std::size_t{band.canvas.width()} * 3;
  const std::size_t bytes = stride * rows.height();
  std::uint8_t* const at = band.canvas.pixels().data() + static_cast<std::size_t>(r0 - band.first_row) * stride;
  std::copy(at, at + bytes, rows.pixels().data());
  draw_barcode(rows, fonts, *item.barcode, item, band.scale, base::saturate_cast<std::int32_t>(-r0),
               base::saturate_cast<std::int32_t>(r0), base::saturate_cast<std::int32_t>(r1));
  std::copy(rows.pixels().data(), rows.pixels().data() + bytes, at);
}

}  // namespace

void draw_background(const Band& band, const layout::Page& page) {
  if (!page.background) return;
  const layout::PageBackground& bg = *page.background;
  const std::int64_t x = band.px(bg.x);
  const std::int64_t y = band.px(bg.y);
  const std::int64_t w = std::max(1, band.px(bg.w));
  const std::int64_t h = std::max(1, band.px(bg.h));
  if (visible(band, x, y, w, h).empty()) return;
  const BoxPart part = page_part(band, x, y, w, h);
  const auto picture = scaled_bg_cached(bg_source_view(bg.source), static_cast<std::uint32_t>(w),
                                        static_cast<std::uint32_t>(h), part);
  if (!picture) return;
  // The prepared part, placed on the page.
  const std::int64_t px = x + part.x0;
  const std::int64_t py = y + part.y0;
  const Visible v = visible(band, px, py, picture->width, picture->height);
  for (std::int64_t r = v.r0; r < v.r1; ++r) {
    const std::uint8_t* source = picture->pixels.data() + static_cast<std::size_t>(r) * picture->width * 4;
    std::uint8_t* p = canvas_pixel(band, px + v.c0, py + r);
    if (opaque_run(source + static_cast<std::size_t>(v.c0) * 4, static_cast<std::size_t>(v.c1 - v.c0))) {
      copy_opaque(p, source + static_cast<std::size_t>(v.c0) * 4, static_cast<std::size_t>(v.c1 - v.c0));
      continue;
    }
    // Opaque pixels, nearly all of a letterhead, are copied without the
    // division (255 / 255 is exactly 1, which blending would copy too).
    for (std::int64_t c = v.c0; c < v.c1; ++c, p += 3) {
      const std::uint8_t* s = source + static_cast<std::size_t>(c) * 4;
      if (s[3] == 0xFF) {
        p[0] = s[0];
        p[1] = s[1];
        p[2] = s[2];
      } else if (s[3] != 0) {
        blend_over(p, Rgb{s[0], s[1], s[2]}, static_cast<float>(s[3]) / 255.0f);
      }
    }
  }
}

void draw_images(const Band& band, const layout::Page& page, const fontset::FontSet& fonts) {
  for (const layout::ImageBox& item : page.images) {
    const std::int64_t y = band.px(item.y);
    const std::int64_t h = std::max(1, band.px(item.h));
    if (!band.reaches(y, y + h)) continue;
    if (item.barcode) {
      draw_barcode_clipped(band, item, fonts, y, h);
    } else {
      draw_picture(band, item, y, h);
    }
  }
}

}  // namespace snapshot::detail
