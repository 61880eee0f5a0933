// 24-bit BMP page images and their strip patches.
#include <cstring>

#include "snapshot/canvas.h"
#include "snapshot/image_encoding.h"

namespace snapshot {

namespace {

constexpr std::size_t kPixelOffset = 54;  // 14-byte file header + 40-byte information header
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi

void put_u16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t get_u16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t get_u32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

// Canvas row y as stored: blue, green, red per pixel.
void write_row(const std::uint8_t* rgb, std::uint32_t count, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < count; ++x, rgb += 3, out += 3) {
    out[0] = rgb[2];
    out[1] = rgb[1];
    out[2] = rgb[0];
  }
}

}  // namespace

std::vector<std::uint8_t> encode_bmp24(const Canvas& canvas) {
  // A canvas is at most 2^26 pixels, so every size below fits 32 bits.
  const std::uint32_t width = canvas.width();
  const std::uint32_t height = canvas.height();
  const std::uint32_t stride = static_cast<std::uint32_t>(bmp_stride(width));
  const std::uint32_t data_size = stride * height;
  std::vector<std::uint8_t> out(kPixelOffset + std::size_t{data_size}, 0);
  std::uint8_t* h = out.data();
  h[0] = 'B';
  h[1] = 'M';
  put_u32(h + 2, static_cast<std::uint32_t>(kPixelOffset) + data_size);
  put_u32(h + 6, 0);
  put_u32(h + 10, kPixelOffset);
  put_u32(h + 14, 40);
  put_u32(h + 18, width);
  put_u32(h + 22, height);  // positive: rows stored bottom-up
  put_u16(h + 26, 1);       // colour planes
  put_u16(h + 28, 24);      // bits per pixel
  put_u32(h + 30, 0);       // no compression
  put_u32(h + 34, data_size);
  put_u32(h + 38, kPixelsPerMetre);
  put_u32(h + 42, kPixelsPerMetre);
  put_u32(h + 46, 0);  // colours in the palette
  put_u32(h + 50, 0);  // important colours
  const std::uint8_t* pixels = canvas.pixels().data();
  for (std::uint32_t i = 0; i < height; ++i) {
    const std::uint32_t y = height - 1 - i;
    write_row(pixels + std::size_t{y} * width * 3, width, out.data() + kPixelOffset + std::size_t{i} * stride);
  }
  return out;
}

base::Status<std::string> Canvas::patch_bmp_rows(std::span<std::uint8_t> image, std::uint32_t y0) const {
  const std::string prefix = "sayfa görüntüsü yamalanamadı: ";
  if (image.size() < kPixelOffset || image[0] != 'B' || image[1] != 'M') {
    return base::Err{prefix + "BMP değil"};
  }
  const std::uint8_t* h = image.data();
  const std::uint32_t image_width = get_u32(h + 18);
  const std::uint32_t raw_height = get_u32(h + 22);
  if (get_u32(h + 10) != kPixelOffset || get_u32(h + 14) != 40 || get_u16(h + 28) != 24 || get_u32(h + 30) != 0) {
    return base::Err{prefix + "24 bit sıkıştırılmamış BMP değil"};
  }
  // The height field is signed; a top-down image (negative) is not one of ours.
  if (image_width == 0 || raw_height == 0 || raw_height > 0x7FFFFFFFu) {
    return base::Err{prefix + "boyutlar geçersiz"};
  }
  const std::uint32_t image_height = raw_height;
  const std::uint64_t stride = bmp_stride(image_width);
  // By division: the product of two 32-bit sizes and 3 can wrap.
  if (image_height > (image.size() - kPixelOffset) / stride) {
    return base::Err{prefix + "piksel verisi eksik"};
  }
  if (y0 >= image_height) return base::ok_status;

  const std::uint32_t columns = std::min(width_, image_width);
  const std::uint32_t rows = std::min(height_, image_height - y0);
  for (std::uint32_t i = 0; i < rows; ++i) {
    // Page row y0 + i, stored counting from the bottom.
    const std::uint64_t stored = image_height - 1 - (std::uint64_t{y0} + i);
    std::uint8_t* out = image.data() + kPixelOffset + stored * stride;
    write_row(pixels_.data() + offset(0, i), columns, out);
  }
  return base::ok_status;
}

}  // namespace snapshot
