/*
 * Encodes text as a QR code, paints it enlarged into a square grey image and returns that as a
 * base64 PNG, or nullopt when the encoder yields no code.
 */
#include "snapshot/qr_image.h"

#include <algorithm>
#include <vector>

#include "layout/qr.h"
#include "snapshot/base64.h"
#include "snapshot/image_encoding.h"

namespace snapshot {

namespace {

constexpr std::uint32_t kQuietModules = 4;
constexpr std::uint8_t kDark = 0;
constexpr std::uint8_t kLight = 255;

}  // namespace

std::optional<std::string> qr_png_base64(std::string_view text, std::uint32_t module_pixels) {
  const auto code = layout::qr::encode(text);
  if (!code) return std::nullopt;
  const std::uint32_t s = std::clamp(module_pixels, kMinQrModulePixels, kMaxQrModulePixels);
  // The quiet border counts on both sides: 21 modules at 4 pixels give (21 + 8) * 4 = 116.
  const std::uint32_t side = (code->size + 2 * kQuietModules) * s;
  // Everything starts light, border included, so the loops paint only dark modules.
  std::vector<std::uint8_t> pixels(std::size_t{side} * side, kLight);
  for (std::uint32_t row = 0; row < code->size; ++row) {
    const std::size_t y0 = std::size_t{row + kQuietModules} * s;
    for (std::uint32_t column = 0; column < code->size; ++column) {
      if (!code->dark(row, column)) continue;
      const std::size_t x0 = std::size_t{column + kQuietModules} * s;
      for (std::size_t y = y0; y < y0 + s; ++y) std::fill_n(pixels.begin() + y * side + x0, s, kDark);
    }
  }
  return base64_encode(encode_png_grey(pixels, side, side));
}

}  // namespace snapshot
