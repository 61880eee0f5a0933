/*
 * Turns encoded image bytes into a picture scaled to a target size, or to one part of that size,
 * and remembers both the decoded and the scaled form. A request looks for the scaled part first,
 * then for the decoded picture, and decodes when both lookups miss. A large source passes through
 * a whole-number box shrink before the Lanczos filter, which keeps the filter's footprint small.
 * Both results live in one shared cache, found by the data's digest and confirmed by comparing the
 * data itself. An empty or oversized part, or bytes that do not decode, gives null and stores
 * nothing.
 */
#include "snapshot/image_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/panic.h"
#include "cache_lock.h"
#include "snapshot/base64.h"
#include "snapshot/fnv.h"
#include "snapshot/lanczos.h"

namespace snapshot {

static_assert(sizeof(ScaledPixel) == 8, "a scaled pixel weighs 8 bytes in the cache budget");

namespace {

// A cached picture with the data it was made from: keys are digests, and a
// hit counts only when the bytes are the same.
template <class Image>
struct FromData {
  layout::SharedData data;
  std::shared_ptr<const Image> image;
};

using detail::PartKey;
using detail::PartKeyHash;

// Over budget, the least recently used entries go.
using Caches = detail::PictureCache<FromData<RgbaImage>, FromData<ScaledImage>>;

// Built on first use; the language runs the initialiser once even if several threads arrive
// together.
Caches& caches() {
  static Caches instance{{kImageDecodedBudget, SIZE_MAX, WhenFull::forget_least_recent},
                         {kImageScaledBudget, SIZE_MAX, WhenFull::forget_least_recent}};
  return instance;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> image_shrink_factors(std::uint32_t source_w, std::uint32_t source_h,
                                                             std::uint32_t w, std::uint32_t h) {
  // A target side of 0 must leave here, since the lambda below divides by the target.
  if (std::max(source_w, source_h) <= 1000 || w == 0 || h == 0) return {1, 1};
  const auto factor = [](std::uint32_t source, std::uint32_t target) {
    const std::uint64_t twice = std::uint64_t{target} * 2;
    // Source over twice the target, rounded up, so that about two source pixels or fewer per
    // target pixel are left for the filter. For 3000 to 400: (3000 + 799) / 800 = 4, which leaves
    // 750. The doubling is done in 64 bits and cannot wrap.
    const std::uint64_t towards_twice = std::max<std::uint64_t>(1, (source + twice - 1) / twice);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint32_t>(1, source / target), towards_twice));
  };
  return {factor(source_w, w), factor(source_h, h)};
}

ScaledImage lanczos_scale(const RgbaImage& source, std::uint32_t w, std::uint32_t h) {
  return lanczos_scale(source, w, h, BoxPart{0, 0, w, h});
}

// The part is given in pixels of the full w × h result, half-open on both axes, and the output
// holds just those pixels, with x0 and y0 recording where they belong.
ScaledImage lanczos_scale(const RgbaImage& source, std::uint32_t w, std::uint32_t h, BoxPart part) {
  TAVRIN_ASSERT(w >= 1 && h >= 1 && source.width >= 1 && source.height >= 1);
  TAVRIN_ASSERT(part.x0 <= part.x1 && part.x1 <= w && part.y0 <= part.y1 && part.y1 <= h);
  TAVRIN_ASSERT(source.pixels.size() == std::size_t{source.width} * source.height * 4);
  // Positions are worked out against the full target size, so a pixel gets the same weights
  // whether it is made alone or with the whole picture. The weights stay unnormalised because the
  // loop divides by their sum.
  const FilterTaps across = lanczos2_taps(source.width, w, false, part.x0, part.x1);
  const FilterTaps down = lanczos2_taps(source.height, h, false, part.y0, part.y1);
  ScaledImage out;
  out.width = part.x1 - part.x0;
  out.height = part.y1 - part.y0;
  out.x0 = part.x0;
  out.y0 = part.y0;
  out.pixels.resize(std::size_t{out.width} * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const float* wy_row = down.row(y);
    const std::uint32_t y0 = down.first[y];
    // Near the far edge a row has more slots than source pixels remain; the clamp keeps the reads
    // inside the source. The first index is at most the last source pixel, so the subtraction
    // cannot wrap.
    const std::uint32_t y_taps = std::min(down.taps, source.height - y0);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const float* wx_row = across.row(x);
      const std::uint32_t x0 = across.first[x];
      const std::uint32_t x_taps = std::min(across.taps, source.width - x0);
      float sum_w = 0, sum_a = 0, sum_r = 0, sum_g = 0, sum_b = 0;
      for (std::uint32_t ky = 0; ky < y_taps; ++ky) {
        const std::uint8_t* row = source.pixels.data() + (std::size_t{y0 + ky} * source.width + x0) * 4;
        for (std::uint32_t kx = 0; kx < x_taps; ++kx) {
          const float weight = wy_row[ky] * wx_row[kx];
          if (weight == 0.0f) continue;
          const std::uint8_t* p = row + std::size_t{kx} * 4;
          // Colour is weighted by alpha so that invisible pixels lend no tint. Opaque red and
          // fully transparent green at weight 0.5 each give sum_a 0.5 and sum_r 127.5: the result
          // is red 255 at opacity 0.5.
          const float aw = static_cast<float>(p[3]) / 255.0f * weight;
          sum_w += weight;
          sum_a += aw;
          sum_r += static_cast<float>(p[0]) * aw;
          sum_g += static_cast<float>(p[1]) * aw;
          sum_b += static_cast<float>(p[2]) * aw;
        }
      }
      // Phrased as a negated test so that NaN is skipped too; a skipped pixel keeps the value
      // resize gave it. The filter's negative lobes can bring either sum to zero or below.
      if (!(std::fabs(sum_w) >= 1e-6f && sum_a > 1e-6f)) continue;
      const float opacity = std::clamp(sum_a / sum_w, 0.0f, 1.0f);
      if (!(opacity > 0.001f)) continue;
      const auto channel = [sum_a](float v) { return static_cast<std::uint8_t>(std::clamp(v / sum_a, 0.0f, 255.0f)); };
      out.pixels[std::size_t{y} * out.width + x] = ScaledPixel{channel(sum_r), channel(sum_g), channel(sum_b), opacity};
    }
  }
  return out;
}

std::shared_ptr<const ScaledImage> scaled_image_cached(const layout::SharedData& data, std::uint32_t w,
                                                       std::uint32_t h) {
  return scaled_image_cached(data, w, h, BoxPart{0, 0, w, h});
}

// The result is shared: a caller's picture stays alive after the cache drops its entry.
std::shared_ptr<const ScaledImage> scaled_image_cached(const layout::SharedData& data, std::uint32_t w,
                                                       std::uint32_t h, BoxPart part) {
  TAVRIN_ASSERT(w >= 1 && h >= 1);
  // Only the far ends are cut back. With w = 100, a part from 120 to 150 becomes 120 to 100 and is
  // refused as empty by the next test.
  part.x1 = std::min(part.x1, w);
  part.y1 = std::min(part.y1, h);
  if (part.x0 >= part.x1 || part.y0 >= part.y1) return nullptr;
  if (std::uint64_t{part.x1 - part.x0} * (part.y1 - part.y0) > kMaxImagePixels) return nullptr;
  Caches& c = caches();
  // The digest was taken once, when the layout shared the bytes out.
  const std::uint64_t key = data.digest();
  // Built after the clamp, so requests that differ only beyond the edge share an entry.
  const PartKey scaled_key{key, w, h, part};
  if (auto hit = c.find_prepared(scaled_key); hit && hit->data == data) return hit->image;
  std::shared_ptr<const RgbaImage> decoded;
  if (auto hit = c.find_decoded(key); hit && hit->data == data) decoded = hit->image;
  if (!decoded) {
    base::Result<RgbaImage> image = decode_image_bytes(base64_decode(data.bytes()));
    if (!image.ok()) return nullptr;
    decoded = std::make_shared<const RgbaImage>(std::move(image).value());
    // Stored before scaling, so another size or part of the same picture can skip the decoding.
    c.keep_decoded(key, FromData<RgbaImage>{data, decoded}, decoded->pixels.size());
  }

  const auto [fx, fy] = image_shrink_factors(decoded->width, decoded->height, w, h);
  auto scaled = std::make_shared<const ScaledImage>(
      fx > 1 || fy > 1
          ? lanczos_scale(box_shrink_rgba(decoded->pixels, decoded->width, decoded->height, fx, fy), w, h, part)
          : lanczos_scale(*decoded, w, h, part));
  c.keep_prepared(scaled_key, FromData<ScaledImage>{data, scaled}, scaled->pixels.size() * sizeof(ScaledPixel));
  return scaled;
}

ImageCacheStats image_cache_stats() { return caches().stats(); }

void clear_image_caches() { caches().clear(); }

}  // namespace snapshot
