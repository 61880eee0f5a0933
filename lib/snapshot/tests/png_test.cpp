// PNG page images: what pngcheck and libpng make of them, and the exact
// shape of the file (chunks, zlib wrapper, Sub filter on every row).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "png_file.h"
#include "snapshot/canvas.h"
#include "snapshot/image_encoding.h"
#include "zip/inflate.h"

namespace {

using snapshot::Canvas;

// Needs four bytes from `at` on. Each byte is widened before its shift, because 0x80 or more
// shifted by 24 would not fit a signed int.
std::uint32_t u32be(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Each channel follows its own formula, cut to 8 bits, so mixed-up rows, columns or channels show
// in a comparison. Pixel (1, 2) is red 9, green 26 and blue 2 ^ 0x5A = 88.
Canvas pattern(std::uint32_t width, std::uint32_t height) {
  Canvas canvas(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      canvas.put(x, y, {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 13),
                        static_cast<std::uint8_t>((x * y) ^ 0x5A)});
    }
  }
  return canvas;
}

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// The chunks after the signature; fails the test on a bad length or CRC.
std::vector<Chunk> chunks(const std::vector<std::uint8_t>& png) {
  std::vector<Chunk> out;
  std::size_t at = 8;
  // Length, type and CRC take 4 bytes each, so a chunk without data is exactly 12 bytes long.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = u32be(png, at);
    if (at + 12 + length > png.size()) {
      ADD_FAILURE() << "chunk runs past the end";
      break;
    }
    Chunk chunk{std::string(png.begin() + at + 4, png.begin() + at + 8),
                std::vector<std::uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)};
    // A chunk's CRC covers its type and data but not its length field, hence the start at `at + 4`
    // and the 4 extra bytes.
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, png.data() + at + 4, length + 4));
    EXPECT_EQ(u32be(png, at + 8 + length), crc) << chunk.type;
    out.push_back(std::move(chunk));
    at += 12 + length;
  }
  // Fails on leftover bytes too few to form a chunk, and also after the break above.
  EXPECT_EQ(at, png.size());
  return out;
}

TEST(EncodePngRgb, PassesPngcheckAndDecodesToTheSamePixels) {
  // The process id keeps test processes running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("tavrin-png-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The width 600 and the height 300 each need more than one byte in the header's size fields.
  for (const auto& [width, height] : {std::pair{1u, 1u}, std::pair{7u, 5u}, std::pair{600u, 3u}, std::pair{2u, 300u}}) {
    const Canvas canvas = pattern(width, height);
    const std::vector<std::uint8_t> png = snapshot::encode_png_rgb(canvas);
    const auto path = dir / ("pattern-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before pngcheck opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    EXPECT_EQ(std::system(("pngcheck -q " + path.string() + " >/dev/null").c_str()), 0) << path;

    std::string error;
    const auto decoded = snapshot_test::decode_png(png, error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width, width);
    EXPECT_EQ(decoded->height, height);
    EXPECT_TRUE(std::equal(decoded->pixels.begin(), decoded->pixels.end(), canvas.pixels().begin(),
                           canvas.pixels().end()))
        << width << "x" << height;
  }
  std::filesystem::remove_all(dir);
}

TEST(EncodePngRgb, OnlyHeaderDataAndEndWithSubFilteredRows) {
  const Canvas canvas = pattern(5, 4);
  const std::vector<std::uint8_t> png = snapshot::encode_png_rgb(canvas);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  const std::vector<Chunk> found = chunks(png);
  // The indexing below relies on there being three chunks, so a different count ends the test
  // here.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].type, "IHDR");
  // Width 5 and height 4 as big-endian words, then 8 bits a channel, colour type 2 (RGB), and
  // zeros for compression, filter method and no interlacing.
  EXPECT_EQ(found[0].data, (std::vector<std::uint8_t>{0, 0, 0, 5, 0, 0, 0, 4, 8, 2, 0, 0, 0}));
  EXPECT_EQ(found[1].type, "IDAT");
  EXPECT_EQ(found[2].type, "IEND");
  EXPECT_TRUE(found[2].data.empty());

  // zlib: deflate with a 32 KiB window at the fastest level, no dictionary.
  const std::vector<std::uint8_t>& z = found[1].data;
  // Two header bytes and a four-byte checksum surround the deflate data; with fewer than 6 bytes
  // the `z.size() - 6` below would wrap around.
  ASSERT_GE(z.size(), 6u);
  EXPECT_EQ(z[0], 0x78);
  EXPECT_EQ(z[1], 0x01);
  // Four rows of one filter byte and 15 colour bytes, 64 bytes in all.
  std::vector<std::uint8_t> rows(4 * (1 + 5 * 3));
  const zip::Inflated inflated =
      zip::inflate(std::span(z).subspan(2, z.size() - 6), rows, zip::OutputFill::exact);
  ASSERT_EQ(inflated.status, zip::InflateStatus::ok);
  // The Adler-32 is taken over the uncompressed rows, filter bytes included, and stored big-endian
  // at the end.
  EXPECT_EQ(u32be(z, z.size() - 4), static_cast<std::uint32_t>(::adler32(1, rows.data(), static_cast<uInt>(rows.size()))));
  for (std::uint32_t y = 0; y < 4; ++y) {
    const std::uint8_t* row = rows.data() + y * 16;
    EXPECT_EQ(row[0], 1) << "row " << y;  // Sub
    for (std::uint32_t i = 0; i < 15; ++i) {
      // Sub stores the difference from the same channel one pixel, so 3 bytes, to the left; the
      // first pixel of a row counts 0 there.
      const std::uint8_t left = i < 3 ? 0 : canvas.pixels()[y * 15 + i - 3];
      // The sum is cut to 8 bits because differences wrap: in row 1 blue goes from 91 to 88,
      // stored as 253, and 253 + 91 = 344 gives 88 again.
      EXPECT_EQ(static_cast<std::uint8_t>(row[1 + i] + left), canvas.pixels()[y * 15 + i]) << y << "," << i;
    }
  }
}

}  // namespace
