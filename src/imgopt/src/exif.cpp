// The orientation tag of a JPEG's EXIF segment, read by walking the markers
// before the image data; no library involved.
#include <algorithm>

#include "imgopt/picture.h"

namespace tavrin_app::imgopt {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

// The orientation in a TIFF structure (the body of an EXIF segment after
// "Exif\0\0"): the first directory's tag 0x0112, a single SHORT.
std::optional<std::uint16_t> tiff_orientation(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8) return std::nullopt;
  bool big;
  if (tiff[0] == 'M' && tiff[1] == 'M') big = true;
  else if (tiff[0] == 'I' && tiff[1] == 'I') big = false;
  else return std::nullopt;
  const auto u16 = [&](std::size_t at) -> std::uint32_t {
    return big ? (tiff[at] << 8 | tiff[at + 1]) : (tiff[at] | tiff[at + 1] << 8);
  };
  const auto u32 = [&](std::size_t at) -> std::uint64_t {
    return big ? (std::uint64_t{u16(at)} << 16 | u16(at + 2)) : (u16(at) | std::uint64_t{u16(at + 2)} << 16);
  };
  if (u16(2) != 42) return std::nullopt;
  const std::uint64_t directory = u32(4);
  if (directory > tiff.size() - 2) return std::nullopt;
  const std::uint64_t count = u16(directory);
  if (count > (tiff.size() - directory - 2) / 12) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t entry = directory + 2 + i * 12;
    if (u16(entry) != kOrientationTag) continue;
    if (u16(entry + 2) != kTypeShort || u32(entry + 4) != 1) return std::nullopt;
    const std::uint32_t value = u16(entry + 8);
    if (value < 1 || value > 8) return std::nullopt;
    return static_cast<std::uint16_t>(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> jpeg_exif_orientation(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xff || bytes[1] != 0xd8) return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xff) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    // Start of scan or end of image: the header segments are over.
    if (marker == 0xda || marker == 0xd9) return std::nullopt;
    if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {  // no length
      at += 2;
      continue;
    }
    const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (length < 2 || length > bytes.size() - at - 2) return std::nullopt;
    const std::span<const std::uint8_t> body = bytes.subspan(at + 4, length - 2);
    static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (marker == 0xe1 && body.size() >= 6 && std::equal(kExif, kExif + 6, body.begin()))
      return tiff_orientation(body.subspan(6));
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace tavrin_app::imgopt
