// Arbitrary bytes as a picture file: decoding answers a whole picture of the
// size it claims or an error; a decoded picture survives the tests, the
// downscale and both encoders, and its PNG reads back to the same pixels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/panic.h"
#include "imgopt/imgopt.h"
#include "imgopt/picture.h"

using namespace tavrin_app::imgopt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)jpeg_exif_orientation(bytes);
  // The last byte picks a width for the JPEG decoder's reduced scales.
  const std::uint32_t min_width = size > 0 ? data[size - 1] : 0;
  const auto picture = decode_picture(bytes, {.min_width = min_width});
  if (picture.ok()) {
    const Picture& p = *picture;
    TAVRIN_ASSERT(p.width > 0 && p.height > 0);
    TAVRIN_ASSERT(p.pixels.size() == p.row_bytes() * p.height);
    TAVRIN_ASSERT(p.scale_denom == 1 || p.width >= min_width);
    (void)is_transparent(p);
    (void)is_photo_like(p);
    const Picture small = box_downscale(p, p.width / 3 + 1);
    TAVRIN_ASSERT(small.width <= p.width && small.height <= p.height && small.height > 0);
    if (std::uint64_t{small.width} * small.height <= 1u << 16) {
      const auto png = encode_png(small);
      TAVRIN_ASSERT(png.has_value());
      const auto back = decode_picture(*png);
      TAVRIN_ASSERT(back.ok() && back->pixels == small.pixels);
      if (small.width <= 65500) TAVRIN_ASSERT(encode_jpeg(small, 85, 6).has_value());
    }
  }
  if (size <= 1 << 16) (void)optimize_image_bytes(bytes, 500.0f);
  (void)base64_decode(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
