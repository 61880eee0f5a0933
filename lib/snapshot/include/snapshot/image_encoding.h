// Canvases as image files: uncompressed 24-bit BMP for the page images that
// are patched strip by strip and served as they are, and PNG for previews,
// thumbnails and barcode pictures.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "snapshot/canvas.h"

namespace snapshot {

// A BMP file: 14-byte file header, 40-byte information header, then the
// rows bottom-up from offset 54, each pixel blue, green, red, each row
// padded with zeros to a multiple of 4 bytes; 2835 pixels per metre (72
// dpi). Exactly 54 + stride × height bytes.
std::vector<std::uint8_t> encode_bmp24(const Canvas& canvas);

// Bytes per stored row of a 24-bit BMP `width` pixels wide.
constexpr std::uint64_t bmp_stride(std::uint32_t width) { return (3 * std::uint64_t{width} + 3) & ~std::uint64_t{3}; }

// A PNG file: 8-bit truecolour (colour type 2), not interlaced; every row
// filtered with Sub and all of them deflated at the fastest setting into one
// zlib stream in one IDAT chunk; no chunk besides IHDR, IDAT and IEND. Our
// own deflate cannot fail, so neither can this.
std::vector<std::uint8_t> encode_png_rgb(const Canvas& canvas);

// The same kind of PNG file with 8-bit greyscale samples (colour type 0):
// `pixels` holds width × height bytes, rows top-down, 0 black. Empty for an
// image without pixels or a buffer of another size.
std::vector<std::uint8_t> encode_png_grey(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height);

// The same PNG files one after another, the filtered rows and the file kept
// in buffers that the next picture reuses: a program writing page after page
// takes fresh memory once instead of for every page.
class PngEncoder {
 public:
  // The file of `canvas`, valid until the next call.
  std::span<const std::uint8_t> encode(const Canvas& canvas);
  // The last file, handed over (the encoder starts its file buffer anew).
  std::vector<std::uint8_t> take() { return std::move(file_); }

 private:
  std::vector<std::uint8_t> rows_;
  std::vector<std::uint8_t> file_;
};

}  // namespace snapshot
