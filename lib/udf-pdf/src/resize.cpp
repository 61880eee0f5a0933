/*
 * Checks the sizes, then hands one packed image to stb_image_resize in a single call and returns a
 * freshly allocated, equally packed result, or nothing.
 */
#include "resize.h"

#include <climits>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

namespace udf_pdf::detail {

std::optional<std::vector<std::uint8_t>> resize_catmull_rom(std::span<const std::uint8_t> samples,
                                                            std::uint32_t width, std::uint32_t height,
                                                            std::uint32_t channels, std::uint32_t new_width,
                                                            std::uint32_t new_height) {
  const std::uint64_t in_stride = std::uint64_t{width} * channels;
  const std::uint64_t out_stride = std::uint64_t{new_width} * channels;
  if (width == 0 || height == 0 || new_width == 0 || new_height == 0 || channels == 0 || channels > 4) {
    return std::nullopt;
  }
  // The library takes sizes and strides as int, so larger values stop here. Dividing instead of
  // multiplying avoids overflow, and in_stride is nonzero by now: 10 x 4 RGB needs 120 bytes, and
  // 119 / 30 = 3 rows is refused.
  if (width > INT_MAX || height > INT_MAX || new_width > INT_MAX || new_height > INT_MAX || in_stride > INT_MAX ||
      out_stride > INT_MAX || samples.size() / in_stride < height) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out(out_stride * new_height);
  // Linear colour space means the bytes are filtered as they stand, with no gamma conversion.
  const int done = stbir_resize_uint8_generic(
      samples.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(in_stride), out.data(),
      static_cast<int>(new_width), static_cast<int>(new_height), static_cast<int>(out_stride),
      static_cast<int>(channels), STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
      STBIR_COLORSPACE_LINEAR, nullptr);
  if (done == 0) return std::nullopt;
  return out;
}

}  // namespace udf_pdf::detail
