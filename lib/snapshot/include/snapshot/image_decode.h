// Pictures as 8-bit RGBA: PNG and JPEG bytes decoded, and large pictures
// reduced by whole factors. The renderer's background and image stages and
// the PDF writer take pictures only in this form.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace snapshot {

// Straight (not premultiplied) RGBA, 4 bytes a pixel in the order red, green,
// blue, alpha, rows top first; pixels holds exactly width × height × 4 bytes.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Limits checked from the file's header before anything is decoded, so that a
// small hostile file cannot claim gigabytes: the longest side, the pixel count
// (lower in the engine module, whose memory the page shares) and, for PNG, the
// bytes of the stored samples. Decoding itself runs within a working-memory
// budget derived from the pixel count, which also stops compressed data that
// inflates far beyond what the header declares.
inline constexpr std::uint32_t kMaxImageSide = 16384;
#if defined(__wasm__)
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{32} << 20;
#elif defined(TAVRIN_SNAPSHOT_FUZZ_LIMITS)
// Fuzzing looks for faults, not for the cost of the largest legal pictures.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{4} << 20;
#else
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{64} << 20;
#endif
inline constexpr std::uint64_t kMaxPngSampleBytes = std::uint64_t{64} << 20;

// PNG (recognised by its first four bytes) or JPEG (by 0xFF 0xD8). Embedded
// colour profiles, gamma and orientation are not applied. Any other format,
// damaged data or a picture beyond the limits gives a Turkish error text.
base::Result<RgbaImage> decode_image_bytes(std::span<const std::uint8_t> bytes);

// The PNG branch of decode_image_bytes. Every colour type and bit depth
// decodes: palettes are expanded, a transparency chunk becomes alpha, 16-bit
// samples keep their high byte and 1, 2 and 4-bit samples are scaled to
// 0..255; interlaced pictures arrive de-interlaced. Only the first frame of
// an animated PNG is read.
base::Result<RgbaImage> decode_png_bytes(std::span<const std::uint8_t> bytes);

// decode_image_bytes of base64_decode of the text.
base::Result<RgbaImage> decode_base64_image(std::string_view text);

// Reduces w × h pixels by the whole factors fx and fy to max(1, ceil(w / fx))
// × max(1, ceil(h / fy)): each output pixel averages its block (narrower at
// the right and bottom edges), colours weighted by opacity, alpha plainly; a
// fully transparent block gives (0, 0, 0, 0). Requires pixels of at least
// w × h × 4 bytes and factors of at least 1.
RgbaImage box_shrink_rgba(std::span<const std::uint8_t> pixels, std::uint32_t w, std::uint32_t h,
                          std::uint32_t fx, std::uint32_t fy);

}  // namespace snapshot
