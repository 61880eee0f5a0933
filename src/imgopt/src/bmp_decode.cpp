// Windows bitmaps, as the clipboard and older programs give them: the core
// (OS/2) header and the info headers up to version 5; 1, 4 and 8 bits with a
// palette, 16, 24 and 32 bits direct, with or without bit-field masks.
// Run-length compressed bitmaps are not read.
#include <algorithm>
#include <bit>
#include <cstring>

#include "decoders.h"

namespace tavrin_app::imgopt::detail {

namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

std::uint32_t le16(Bytes b, std::size_t at) { return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t le32(Bytes b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// One channel of a bit-field pixel: the masked bits widened to 8 by
// repeating them (5-bit 0b00011 becomes 0b00011000), as other readers do.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  static std::optional<Channel> from_mask(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    const std::uint32_t run = mask >> c.shift;
    if ((run & (run + 1)) != 0) return std::nullopt;  // not one run of ones
    c.bits = std::popcount(run);
    return c;
  }
  std::uint8_t get(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    std::uint32_t wide = 0;
    int filled = 0;
    for (; filled < 8; filled += bits) wide = wide << bits | v;
    return static_cast<std::uint8_t>(wide >> (filled - 8));
  }
};

}  // namespace

Decoded decode_bmp(Bytes bytes, const DecodeOptions& options) {
  if (bytes.size() < 26) return base::Err{DecodeError::Damaged};
  const std::uint64_t data_offset = le32(bytes, 10);
  const std::uint32_t header_size = le32(bytes, 14);
  std::int64_t width = 0, height = 0;
  std::uint32_t bpp = 0, compression = kRgb, colours_used = 0;
  std::size_t palette_entry = 4;
  if (header_size == 12) {  // core header: 16-bit sizes, 3-byte palette entries
    width = le16(bytes, 18);
    height = le16(bytes, 20);
    bpp = le16(bytes, 24);
    palette_entry = 3;
  } else if (header_size == 40 || header_size == 52 || header_size == 56 || header_size == 108 ||
             header_size == 124) {
    if (bytes.size() < 14 + std::size_t{header_size}) return base::Err{DecodeError::Damaged};
    width = static_cast<std::int32_t>(le32(bytes, 18));
    height = static_cast<std::int32_t>(le32(bytes, 22));
    bpp = le16(bytes, 28);
    compression = le32(bytes, 30);
    colours_used = le32(bytes, 46);
  } else {
    return base::Err{DecodeError::Unsupported};
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0) return base::Err{DecodeError::Damaged};
  if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
    return base::Err{DecodeError::Unsupported};
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return base::Err{DecodeError::Damaged};
  if (compression != kRgb && bpp != 16 && bpp != 32) return base::Err{DecodeError::Damaged};

  // Masks: in the header from version 2 on, else right after a 40-byte header.
  std::uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == kRgb && bpp == 16) {
    masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
  } else if (compression == kRgb && bpp == 32) {
    masks[0] = 0x00ff0000, masks[1] = 0x0000ff00, masks[2] = 0x000000ff;
  } else if (compression != kRgb) {
    const std::size_t count = header_size > 40 ? (header_size >= 56 ? 4 : 3) : (compression == kAlphaBitFields ? 4 : 3);
    if (bytes.size() < 54 + 4 * count) return base::Err{DecodeError::Damaged};
    for (std::size_t i = 0; i < count; ++i) masks[i] = le32(bytes, 54 + 4 * i);
  }
  std::optional<Channel> channels[4];
  for (int i = 0; i < 4; ++i)
    if (!(channels[i] = Channel::from_mask(masks[i]))) return base::Err{DecodeError::Damaged};

  // The palette follows the header (and the masks of a 40-byte header).
  std::vector<std::uint8_t> palette;  // RGB triples
  if (bpp <= 8) {
    const std::uint64_t max_entries = std::uint64_t{1} << bpp;
    const std::uint64_t entries = colours_used == 0 ? max_entries : std::min<std::uint64_t>(colours_used, max_entries);
    const std::uint64_t start = 14 + std::uint64_t{header_size};
    if (start + entries * palette_entry > bytes.size()) return base::Err{DecodeError::Damaged};
    palette.resize(entries * 3);
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::size_t at = start + i * palette_entry;
      palette[i * 3] = bytes[at + 2];
      palette[i * 3 + 1] = bytes[at + 1];
      palette[i * 3 + 2] = bytes[at];
    }
  }

  const bool alpha = channels[3]->mask != 0;
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
  if (!fits(width, height, alpha ? 4 : 3, options.max_bytes)) return base::Err{DecodeError::TooLarge};
  if (data_offset > bytes.size() || stride * height > bytes.size() - data_offset) return base::Err{DecodeError::Damaged};

  Picture picture;
  picture.format = PictureFormat::Bmp;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.channels = alpha ? 4 : 3;
  picture.pixels.resize(picture.row_bytes() * picture.height);
  bool any_alpha = false;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = bytes.data() + data_offset + stride * (top_down ? y : picture.height - 1 - y);
    std::uint8_t* out = picture.pixels.data() + std::size_t{y} * picture.row_bytes();
    for (std::uint32_t x = 0; x < picture.width; ++x, out += picture.channels) {
      if (bpp <= 8) {
        const std::uint32_t bit = x * bpp;
        const std::uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        const bool known = std::size_t{index} * 3 < palette.size();
        for (int c = 0; c < 3; ++c) out[c] = known ? palette[index * 3 + c] : 0;
        continue;
      }
      if (bpp == 24) {
        out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3];
        continue;
      }
      const std::uint32_t pixel = bpp == 16 ? le16({row, stride}, x * 2) : le32({row, stride}, x * 4);
      for (int c = 0; c < 3; ++c) out[c] = channels[c]->get(pixel);
      if (alpha) {
        out[3] = channels[3]->get(pixel);
        any_alpha |= out[3] != 0;
      }
    }
  }
  // Many writers declare an alpha mask and leave every alpha at 0: such a
  // bitmap is meant opaque.
  if (alpha && !any_alpha)
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
  return picture;
}

}  // namespace tavrin_app::imgopt::detail
