// PNG page images: 8-bit truecolour (or greyscale), every row filtered with
// Sub, the filtered rows deflated at the fastest setting in one zlib stream;
// the signature, IHDR, one IDAT and IEND, nothing else.
#include <algorithm>
#include <array>
#include <cstring>

#include "snapshot/canvas.h"
#include "snapshot/image_encoding.h"
#include "zip/adler32.h"
#include "zip/crc32.h"
#include "zip/deflate.h"

namespace snapshot {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kFilterSub = 1;
constexpr std::size_t kBytesPerPixel = 3;
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

void put_u32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Length, type, data, and the CRC-32 of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  put_u32be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32be(out, zip::crc32(std::span<const std::uint8_t>(out).subspan(type_at)));
}

// The canvas rows top-down, each a filter byte and then every byte less the
// byte one pixel to its left (0 left of the first pixel).
void sub_filter(const Canvas& canvas, std::vector<std::uint8_t>& out) {
  const std::size_t row_bytes = std::size_t{canvas.width()} * kBytesPerPixel;
  out.resize(canvas.height() * (row_bytes + 1));
  const std::uint8_t* in = canvas.pixels().data();
  std::uint8_t* o = out.data();
  for (std::uint32_t y = 0; y < canvas.height(); ++y, in += row_bytes) {
    *o++ = kFilterSub;
    for (std::size_t i = 0; i < kBytesPerPixel; ++i) *o++ = in[i];
    // Sixteen differences at a time, then the rest one by one.
    std::size_t i = kBytesPerPixel;
    for (; i + sizeof(Bytes16) <= row_bytes; i += sizeof(Bytes16), o += sizeof(Bytes16)) {
      Bytes16 now, left;
      std::memcpy(&now, in + i, sizeof now);
      std::memcpy(&left, in + i - kBytesPerPixel, sizeof left);
      const Bytes16 difference = now - left;
      std::memcpy(o, &difference, sizeof difference);
    }
    for (; i < row_bytes; ++i) *o++ = static_cast<std::uint8_t>(in[i] - in[i - kBytesPerPixel]);
  }
}

// The whole file of already filtered rows: signature, IHDR for 8-bit
// samples of the colour type, the rows as one zlib stream in one IDAT, IEND.
void write_png(std::vector<std::uint8_t>& file, std::uint32_t width, std::uint32_t height, std::uint8_t colour_type,
               std::span<const std::uint8_t> rows) {
  const std::vector<std::uint8_t> deflated = zip::deflate(rows, zip::kFastestLevel);

  file.assign(kSignature.begin(), kSignature.end());
  std::uint8_t header[13];
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  // Bit depth 8, the colour type, deflate, filter set 0, no interlace.
  const std::uint8_t settings[5] = {8, colour_type, 0, 0, 0};
  std::copy(settings, settings + 5, header + 8);
  put_chunk(file, "IHDR", header);

  // zlib stream: CMF 0x78 (deflate, 32 KiB window), FLG 0x01 (fastest
  // compression, no dictionary, check bits making 0x7801 a multiple of 31),
  // the deflate data, the Adler-32 of the uncompressed bytes; written in
  // place as the IDAT chunk's data.
  const std::size_t idat_size = 2 + deflated.size() + 4;
  file.reserve(file.size() + 12 + idat_size + 12);
  put_u32be(file, static_cast<std::uint32_t>(idat_size));
  const std::size_t type_at = file.size();
  file.insert(file.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
  file.insert(file.end(), deflated.begin(), deflated.end());
  put_u32be(file, zip::adler32(rows));
  put_u32be(file, zip::crc32(std::span<const std::uint8_t>(file).subspan(type_at)));
  put_chunk(file, "IEND", {});
}

constexpr std::uint8_t kColourTruecolour = 2;
constexpr std::uint8_t kColourGrey = 0;

}  // namespace

std::span<const std::uint8_t> PngEncoder::encode(const Canvas& canvas) {
  sub_filter(canvas, rows_);
  write_png(file_, canvas.width(), canvas.height(), kColourTruecolour, rows_);
  return file_;
}

std::vector<std::uint8_t> encode_png_grey(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height) {
  if (width == 0 || height == 0 || pixels.size() != std::uint64_t{width} * height) return {};
  // One byte a pixel: each row's Sub differences are taken byte by byte.
  std::vector<std::uint8_t> rows(std::size_t{height} * (std::size_t{width} + 1));
  std::uint8_t* o = rows.data();
  const std::uint8_t* in = pixels.data();
  for (std::uint32_t y = 0; y < height; ++y, in += width) {
    *o++ = kFilterSub;
    *o++ = in[0];
    for (std::uint32_t x = 1; x < width; ++x) *o++ = static_cast<std::uint8_t>(in[x] - in[x - 1]);
  }
  std::vector<std::uint8_t> file;
  write_png(file, width, height, kColourGrey, rows);
  return file;
}

std::vector<std::uint8_t> encode_png_rgb(const Canvas& canvas) {
  PngEncoder encoder;
  encoder.encode(canvas);
  return encoder.take();
}

}  // namespace snapshot
