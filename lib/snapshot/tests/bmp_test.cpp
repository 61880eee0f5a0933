// 24-bit BMP page images: the exact layout, what an independent reader makes
// of them, and strip patches that trust nothing but the image's own header.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "snapshot/canvas.h"
#include "snapshot/image_encoding.h"

namespace {

using snapshot::Canvas;
using snapshot::Rgb;

// Reads a little-endian number: the bytes 0E F9 16 00 give 1505550. Each byte is widened to
// unsigned before its shift, so a high top byte can't land in the sign bit of an int. The caller
// must make sure that four bytes follow.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// A canvas whose every pixel differs from its neighbours: (x, y) holds
// (x + seed, y * 3 + seed, x ^ y).
Canvas pattern(std::uint32_t width, std::uint32_t height, int seed) {
  Canvas canvas(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The casts keep the low 8 bits, so values wrap: at seed 0, row 90 holds 270 - 256 = 14 in
      // green. The seed changes red and green but not blue.
      canvas.put(x, y, {static_cast<std::uint8_t>(x + seed), static_cast<std::uint8_t>(y * 3 + seed),
                        static_cast<std::uint8_t>(x ^ y)});
    }
  }
  return canvas;
}

std::filesystem::path scratch_dir() {
  // The process id keeps test runs that go on at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("tavrin-bmp-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Returns what the command prints, appended by byte count so that zero bytes in raw pixel data
// survive. A pipe that can't be opened gives an empty string, and the exit status is dropped, so
// callers notice a failure by comparing the output.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST(EncodeBmp24, Layout) {
  struct Case {
    std::uint32_t width, height, stride, file_size;
  };
  // A row takes 3 bytes a pixel, rounded up to a multiple of 4, and the headers take 54 bytes. For
  // 179 x 253 that is 537, rounded to 540, and 540 * 253 + 54 = 136674.
  const Case cases[] = {
      {596, 842, 1788, 1505550},  // A4 at 1 pixel per point
      {179, 253, 540, 136674},    // A4 at 0.3
      {1, 1, 4, 58},
      {1, 3, 4, 66},
      {4, 2, 12, 78},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bmp = snapshot::encode_bmp24(Canvas(c.width, c.height));
    ASSERT_EQ(bmp.size(), c.file_size) << c.width << "x" << c.height;
    EXPECT_EQ(snapshot::bmp_stride(c.width), c.stride);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32_at(bmp, 2), c.file_size);
    EXPECT_EQ(u32_at(bmp, 6), 0u);
    // The pixels start after a file header of 14 bytes and an information header of 40.
    EXPECT_EQ(u32_at(bmp, 10), 54u);
    EXPECT_EQ(u32_at(bmp, 14), 40u);
    EXPECT_EQ(u32_at(bmp, 18), c.width);
    // A positive height means that the rows are stored bottom-up.
    EXPECT_EQ(u32_at(bmp, 22), c.height);
    EXPECT_EQ(u16_at(bmp, 26), 1);
    EXPECT_EQ(u16_at(bmp, 28), 24);
    EXPECT_EQ(u32_at(bmp, 30), 0u);
    EXPECT_EQ(u32_at(bmp, 34), c.stride * c.height);
    // The resolution is in pixels per metre; 2835 is 72 pixels per inch, rounded.
    EXPECT_EQ(u32_at(bmp, 38), 2835u);
    EXPECT_EQ(u32_at(bmp, 42), 2835u);
    EXPECT_EQ(u32_at(bmp, 46), 0u);
    EXPECT_EQ(u32_at(bmp, 50), 0u);
  }
}

TEST(EncodeBmp24, RowsBottomUpInBlueGreenRedWithZeroPadding) {
  Canvas canvas(1, 2);
  canvas.put(0, 0, {1, 2, 3});
  canvas.put(0, 1, {255, 0, 0});  // the bottom row, stored first
  const std::vector<std::uint8_t> bmp = snapshot::encode_bmp24(canvas);
  const std::vector<std::uint8_t> pixels(bmp.begin() + 54, bmp.end());
  // Each row is one pixel of 3 bytes and one zero byte of padding.
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{0, 0, 255, 0, 3, 2, 1, 0}));
}

// ImageMagick reads our files back to the same size and the same pixels.
TEST(EncodeBmp24, ImageMagickReadsTheSamePixels) {
  const auto dir = scratch_dir();
  // Widths 5 and 1 need a padding byte in each row, while 64 gives 192 bytes and needs none.
  for (const auto& [width, height] : {std::pair{5u, 3u}, std::pair{64u, 7u}, std::pair{1u, 1u}}) {
    const Canvas canvas = pattern(width, height, 11);
    const auto path = dir / ("pattern-" + std::to_string(width) + "x" + std::to_string(height) + ".bmp");
    const std::vector<std::uint8_t> bmp = snapshot::encode_bmp24(canvas);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the commands below read it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    EXPECT_EQ(run("identify -format '%m %w %h' " + path.string() + " 2>&1"),
              "BMP3 " + std::to_string(width) + " " + std::to_string(height));  // BMP3: a 40-byte information header
    // Error text is thrown away here, since it would mix with the raw pixels; above it is kept, to
    // show up in a failed comparison.
    const std::string rgb = run("convert " + path.string() + " -depth 8 rgb:- 2>/dev/null");
    const auto pixels = canvas.pixels();
    EXPECT_EQ(rgb, std::string(pixels.begin(), pixels.end())) << width << "x" << height;
  }
  std::filesystem::remove_all(dir);
}

TEST(PatchBmpRows, WritesStripsIntoThePageImage) {
  // A page rendered in strips of 4 rows and patched into an old image of the
  // page equals the page encoded whole; the last strip runs past the page.
  const Canvas page = pattern(7, 10, 40);
  std::vector<std::uint8_t> image = snapshot::encode_bmp24(pattern(7, 10, 0));
  for (std::uint32_t y0 = 0; y0 < 10; y0 += 4) {
    Canvas strip(7, 4);
    // Strips start at rows 0, 4 and 8. The last one fills only its first two rows, and its other
    // two must not reach the image.
    for (std::uint32_t y = 0; y < 4 && y0 + y < 10; ++y) {
      for (std::uint32_t x = 0; x < 7; ++x) strip.put(x, y, page.at(x, y0 + y));
    }
    ASSERT_TRUE(strip.patch_bmp_rows(image, y0).ok());
  }
  EXPECT_EQ(image, snapshot::encode_bmp24(page));
}

TEST(PatchBmpRows, CutsToTheImageAndLeavesTheRestAlone) {
  const std::vector<std::uint8_t> original = snapshot::encode_bmp24(pattern(5, 100, 0));
  struct Case {
    const char* what;
    std::uint32_t strip_width, strip_height, y0;
    std::uint32_t first_row, rows, columns;  // what changes
  };
  const Case cases[] = {
      {"a 64-row strip at row 64 of 100 rows copies 36", 5, 64, 64, 64, 36, 5},
      {"a strip wider than the image is cut at its width", 9, 2, 10, 10, 2, 5},
      {"a narrower strip writes only its columns", 3, 2, 0, 0, 2, 3},
      {"a strip at the image height writes nothing", 5, 4, 100, 0, 0, 0},
      {"a strip past the image height writes nothing", 5, 4, 4000000000u, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Canvas strip(c.strip_width, c.strip_height);
    strip.fill_rect(0, 0, c.strip_width, c.strip_height, {1, 2, 3});
    std::vector<std::uint8_t> image = original;
    ASSERT_TRUE(strip.patch_bmp_rows(image, c.y0).ok()) << c.what;
    // Every byte outside the written rectangle (header, padding, other
    // pixels) is as it was.
    const std::uint32_t stride = 16;
    // The image is 5 pixels wide, so a row is 15 bytes of pixels and one of padding.
    for (std::size_t i = 0; i < image.size(); ++i) {
      bool written = false;
      if (i >= 54) {
        const std::size_t stored_row = (i - 54) / stride;
        // Turns a byte offset back into a pixel. Stored row 0 is page row 99, so byte 614 is (614
        // - 54) / 16 = stored row 35, which is page row 64 and the first row of the opening case.
        const std::size_t page_row = 99 - stored_row;
        const std::size_t column = (i - 54) % stride / 3;
        // Offset 15 in a row is the padding byte, which must stay as it was even in a patched row.
        written = (i - 54) % stride < 15 && page_row >= c.first_row && page_row < c.first_row + c.rows &&
                  column < c.columns;
      }
      if (written) {
        const std::uint8_t expected[3] = {3, 2, 1};  // blue, green, red
        ASSERT_EQ(image[i], expected[(i - 54) % stride % 3]) << c.what << " at byte " << i;
      } else {
        ASSERT_EQ(image[i], original[i]) << c.what << " at byte " << i;
      }
    }
  }
}

TEST(PatchBmpRows, RefusesImagesItDidNotMake) {
  const std::vector<std::uint8_t> good = snapshot::encode_bmp24(pattern(6, 8, 0));
  // Copies the valid image and overwrites four bytes at the given offset, low byte first. For a
  // field of 2 bytes this also sets the next two, which the values used here leave at zero.
  auto with = [&](std::size_t at, std::uint32_t value) {
    std::vector<std::uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
  };
  // Width and height whose row bytes times rows wrap around 64 bits to
  // fewer than the 960 pixel bytes of a 1014-byte file.
  std::vector<std::uint8_t> wrapping = good;
  // A row of that width takes 12,844,466,464 bytes. Times the rows this is 2^64 + 960, which wraps
  // to 960, just what a file of 1014 bytes holds after its headers, so a size check in plain
  // 64-bit arithmetic would accept it.
  wrapping.resize(1014);
  for (const auto [at, value] : {std::pair{18, 4281488821u}, std::pair{22, 1436162734u}}) {
    for (int i = 0; i < 4; ++i) wrapping[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  struct Case {
    const char* what;
    std::vector<std::uint8_t> image;
  };
  // The valid image has rows of 20 bytes and 160 bytes of pixels. Nine rows would need 180, and
  // seven columns 8 * 24 = 192.
  const Case cases[] = {
      {"empty", {}},
      {"a size that wraps", wrapping},
      {"shorter than the headers", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
      {"not BM", with(0, 0x00004D41)},
      {"a header claiming more rows than the bytes hold", with(22, 9)},
      {"a header claiming more columns than the bytes hold", with(18, 7)},
      {"a huge width", with(18, 0xFFFFFFFF)},
      {"rows stored top-down", with(22, static_cast<std::uint32_t>(-8))},
      {"zero width", with(18, 0)},
      {"pixels elsewhere", with(10, 60)},
      {"32 bits per pixel", with(28, 32)},
      {"compressed", with(30, 1)},
      {"missing the last byte", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> image = c.image;
    // The strip has the valid image's size and a different seed, so a patch that went through
    // would show in the bytes.
    const auto status = pattern(6, 8, 99).patch_bmp_rows(image, 0);
    ASSERT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.error().rfind("sayfa görüntüsü yamalanamadı: ", 0), 0u) << status.error();
    // A refusal must come before the first write: the image is left exactly as it was passed in.
    EXPECT_EQ(image, c.image) << c.what;
  }
}

}  // namespace
