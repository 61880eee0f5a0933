// Arbitrary bytes as a picture: decoding answers a picture of the size it
// claims or an error; a picture survives shrinking and both resamplers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/panic.h"
#include "snapshot/background.h"
#include "snapshot/base64.h"
#include "snapshot/image_decode.h"
#include "snapshot/image_scale.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = snapshot::decode_image_bytes({data, size});
  if (image.ok()) {
    TAVRIN_ASSERT(image->pixels.size() == std::size_t{image->width} * image->height * 4);
    // Small targets, large pictures shrunk first, as the renderer does.
    const std::uint32_t w = image->width % 7 + 1, h = image->height % 5 + 1;
    const auto [fx, fy] = snapshot::image_shrink_factors(image->width, image->height, w, h);
    const snapshot::RgbaImage shrunk = snapshot::box_shrink_rgba(image->pixels, image->width, image->height,
                                                                 std::max(fx, image->width / (2 * w) + 1),
                                                                 std::max(fy, image->height / (2 * h) + 1));
    (void)snapshot::lanczos_scale(shrunk, w, h);
    (void)snapshot::lanczos_resample_rgba(shrunk, h, w);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto bytes = snapshot::base64_decode(text);
  TAVRIN_ASSERT(bytes.size() <= size * 3 / 4 + 1);
  (void)snapshot::bg_module_id(text);
  return 0;
}
