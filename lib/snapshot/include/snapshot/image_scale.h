// Pictures of a page (image items with base64 data) prepared at the pixel
// size they are painted at, with two process-wide caches so that repainting
// a page, a strip or another page with the same picture neither decodes nor
// resamples again.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/page.h"
#include "snapshot/image_decode.h"

namespace snapshot {

// Colour bytes with an opacity from 0 to 1; a fully transparent pixel is all
// zero.
struct ScaledPixel {
  std::uint8_t r = 0, g = 0, b = 0;
  float a = 0.0f;
};

// A picture scaled to its box, or to a part of it: `pixels` holds width ×
// height pixels whose first lies at column x0, row y0 of the box.
struct ScaledImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<ScaledPixel> pixels;  // row-major, top row first
  std::uint32_t x0 = 0, y0 = 0;
};

// Columns [x0, x1) and rows [y0, y1) of a picture's box, in pixels.
struct BoxPart {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const BoxPart&) const = default;
};

// Budgets of the two caches: decoded pictures weigh their RGBA bytes, scaled
// ones 8 bytes a pixel. Over budget, the least recently used entries go.
inline constexpr std::uint64_t kImageDecodedBudget = std::uint64_t{48} << 20;
inline constexpr std::uint64_t kImageScaledBudget = std::uint64_t{64} << 20;

// The picture of base64 `data` scaled to a box of w × h pixels (both at
// least 1), only the part `part` of the box made and kept (the renderer asks
// for the part on the page, so a box far larger than the page costs a page
// at most; its pixels are those of the whole box scaled). Null when the data
// does not decode (nothing is remembered then, so the next paint tries
// again), when the part is empty, or when it has more pixels than
// kMaxImagePixels. The caches are keyed by the data's digest and check the
// bytes on every hit. The image stays valid while held, whatever the caches
// do meanwhile. Safe to call from several threads.
std::shared_ptr<const ScaledImage> scaled_image_cached(const layout::SharedData& data, std::uint32_t w,
                                                       std::uint32_t h, BoxPart part);
// The whole box.
std::shared_ptr<const ScaledImage> scaled_image_cached(const layout::SharedData& data, std::uint32_t w,
                                                       std::uint32_t h);

// The whole factors by which a large picture (longer side above 1000 pixels)
// is box-filtered before resampling to w × h: about twice the target size,
// never below it; (1, 1) for other pictures.
std::pair<std::uint32_t, std::uint32_t> image_shrink_factors(std::uint32_t source_w, std::uint32_t source_h,
                                                             std::uint32_t w, std::uint32_t h);

// Resamples to w × h with the two-dimensional Lanczos-2 filter, colours
// weighted by opacity so that the colour of transparent pixels never bleeds;
// only the part `part` of the result is made.
ScaledImage lanczos_scale(const RgbaImage& source, std::uint32_t w, std::uint32_t h);
ScaledImage lanczos_scale(const RgbaImage& source, std::uint32_t w, std::uint32_t h, BoxPart part);

// What a picture cache (the pictures' or the backgrounds') holds.
struct PictureCacheStats {
  std::size_t decoded_entries = 0;  // for backgrounds, undecodable sources too
  std::uint64_t decoded_bytes = 0;
  std::size_t scaled_entries = 0;
  std::uint64_t scaled_bytes = 0;
  // Sources decoded and pictures scaled since the cache was last cleared.
  std::uint64_t decodes = 0;
  std::uint64_t scalings = 0;
};
using ImageCacheStats = PictureCacheStats;
ImageCacheStats image_cache_stats();
// Forgets every cached picture (for tests and low-memory handling).
void clear_image_caches();

}  // namespace snapshot
