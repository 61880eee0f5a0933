// The run-length deflate of formula images, read back by zlib: runs of every
// length around the match limits, runs of every byte value, noise without
// runs, and the empty input; and a PNG of it decoded by libpng.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "png_file.h"
#include "png_runs.h"

namespace {

std::vector<std::uint8_t> inflate_raw(const std::vector<std::uint8_t>& deflated, std::size_t expected) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::vector<std::uint8_t> out(expected + 16);
  z.next_in = const_cast<Bytef*>(deflated.data());
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(DeflateRuns, ZlibReadsBackWhatWasDeflated) {
  std::vector<std::vector<std::uint8_t>> inputs = {{}, {7}, {0, 0}, {0, 0, 0}};
  // Runs of lengths around 3, 258 and their multiples, of changing bytes.
  std::vector<std::uint8_t> runs;
  for (std::size_t length : {1, 2, 3, 4, 10, 11, 257, 258, 259, 260, 261, 516, 517, 1000, 70000}) {
    runs.insert(runs.end(), length, static_cast<std::uint8_t>(length * 37));
  }
  inputs.push_back(runs);
  std::vector<std::uint8_t> all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.insert(all_bytes.end(), 1 + b % 5, static_cast<std::uint8_t>(b));
  inputs.push_back(all_bytes);
  std::mt19937 rng(5);
  std::vector<std::uint8_t> noise(100000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  inputs.push_back(noise);
  for (const auto& input : inputs) {
    const auto deflated = snapshot::deflate_runs(input);
    EXPECT_EQ(inflate_raw(deflated, input.size()), input) << input.size();
  }
  // Long runs cost a few bits per 258 bytes.
  EXPECT_LT(snapshot::deflate_runs(std::vector<std::uint8_t>(1 << 20, 0)).size(), 12000u);
}

TEST(DeflateRuns, PngDecodesToTheCanvas) {
  snapshot::Canvas canvas(301, 17);
  std::mt19937 rng(9);
  for (int i = 0; i < 400; ++i) {
    canvas.put(rng() % 301, rng() % 17, snapshot::Rgb{static_cast<std::uint8_t>(rng()), 0, 9});
  }
  canvas.fill_rect(10, 3, 200, 4, snapshot::Rgb{0, 0, 0});
  const auto png = snapshot::encode_png_rgb_runs(canvas);
  std::string error;
  const auto decoded = snapshot_test::decode_png(png, error);
  ASSERT_TRUE(decoded) << error;
  ASSERT_EQ(decoded->width, 301u);
  ASSERT_EQ(decoded->height, 17u);
  EXPECT_TRUE(std::equal(decoded->pixels.begin(), decoded->pixels.end(), canvas.pixels().begin(),
                         canvas.pixels().end()));
}

}  // namespace
