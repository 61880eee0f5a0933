// What a picture is: transparent or not, photograph or not.
#include <memory>

#include "imgopt/picture.h"
#include "samples.h"

namespace tavrin_app::imgopt {

using detail::sample8;

namespace {

// 8-bit RGB of pixel `i` (counted in row order) as one 24-bit value.
std::uint32_t rgb24(const Picture& picture, std::uint64_t i) {
  const std::uint8_t* p = picture.pixels.data() + i * picture.bytes_per_pixel();
  const std::uint8_t r = sample8(p, 0, picture.bits);
  // Grey, with or without alpha, copies its one sample into all three bytes (0x7f gives 0x7f7f7f),
  // so a grey picture has at most 256 distinct colours.
  if (picture.channels <= 2) return std::uint32_t{r} * 0x010101u;
  return std::uint32_t{r} << 16 | std::uint32_t{sample8(p, 1, picture.bits)} << 8 | sample8(p, 2, picture.bits);
}

}  // namespace

bool is_transparent(const Picture& picture) {
  if (!picture.has_alpha()) return false;
  // Alpha is the last channel: index 1 for grey + alpha, 3 for RGBA.
  const std::size_t alpha = picture.channels - 1;
  const std::size_t pixels = std::size_t{picture.width} * picture.height;
  const std::size_t bpp = picture.bytes_per_pixel();
  for (std::size_t i = 0; i < pixels; ++i)
    if (sample8(picture.pixels.data() + i * bpp, alpha, picture.bits) < 255) return true;
  return false;
}

bool is_photo_like(const Picture& picture) {
  // Also guarantees at least 4 pixels, so the division at the end never has zero samples.
  if (picture.width < 2 || picture.height < 2) return false;
  const std::uint64_t n = std::uint64_t{picture.width} * picture.height;
  // Integer division keeps the samples below 40 000: 39 999 pixels give step 1 and are all read,
  // 40 000 give step 2 and 20 000 samples.
  const std::uint64_t step = std::max<std::uint64_t>(1, n / 20000);
  // Distinct colours among the samples, one bit per 24-bit colour: 2 MiB,
  // cheaper than a hash set at 40 000 samples.
  constexpr std::size_t kWords = (1u << 24) / 64;
  // make_unique zeroes the array, so no colour starts out as seen.
  const auto seen = std::make_unique<std::uint64_t[]>(kWords);
  std::uint64_t samples = 0, distinct = 0;
  for (std::uint64_t i = 0; i < n; i += step) {
    const std::uint32_t colour = rgb24(picture, i);
    std::uint64_t& word = seen[colour / 64];
    const std::uint64_t bit = std::uint64_t{1} << (colour % 64);
    // Must test the bit before it is set below; a repeated colour adds 0.
    distinct += (word & bit) == 0;
    word |= bit;
    ++samples;
  }
  // Strictly more: 1 colour in 4 samples is exactly 0.25 and does not count as a photograph.
  return static_cast<float>(distinct) / static_cast<float>(samples) > 0.25f;
}

std::vector<std::uint8_t> to_rgb8(const Picture& picture) {
  const std::size_t pixels = std::size_t{picture.width} * picture.height;
  std::vector<std::uint8_t> rgb(pixels * 3);
  // Already in the output layout, so the bytes are copied without unpacking each pixel.
  if (picture.channels == 3 && picture.bits == 8) {
    std::copy(picture.pixels.begin(), picture.pixels.begin() + static_cast<std::ptrdiff_t>(rgb.size()), rgb.begin());
    return rgb;
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t c = rgb24(picture, i);
    rgb[i * 3] = static_cast<std::uint8_t>(c >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(c);
  }
  return rgb;
}

}  // namespace tavrin_app::imgopt
