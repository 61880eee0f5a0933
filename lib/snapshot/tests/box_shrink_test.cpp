/*
 * Pins how box_shrink_rgba averages blocks of fx by fy RGBA pixels: colour is weighted by opacity,
 * while opacity itself is a plain mean. Fixed cases give exact bytes, and a random picture is then
 * compared with a slower floating-point average. The tests build row-major input, four bytes per
 * pixel, and read single results through at().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "snapshot/image_decode.h"

namespace {

using snapshot::box_shrink_rgba;
using snapshot::RgbaImage;
using Pixel = std::array<std::uint8_t, 4>;

std::vector<std::uint8_t> pixels_of(std::initializer_list<Pixel> list) {
  std::vector<std::uint8_t> out;
  for (const Pixel& p : list) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Pixel at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Widening y first keeps the product out of 32-bit arithmetic. Nothing here checks bounds, so
  // callers assert the output size before reading.
  const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(BoxShrink, WeighsColourByOpacity) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> pixels;
    std::uint32_t w, h, fx, fy;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"one opaque red among transparent pixels",
       pixels_of({{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 0}, {9, 9, 9, 0}}), 2, 2, 2, 2,
       pixels_of({{255, 0, 0, 64}})},
      {"transparent block", pixels_of({{200, 100, 50, 0}, {1, 2, 3, 0}}), 2, 1, 2, 1, pixels_of({{0, 0, 0, 0}})},
      {"factor one clears transparent colour", pixels_of({{200, 100, 50, 0}, {1, 2, 3, 255}}), 2, 1, 1, 1,
       pixels_of({{0, 0, 0, 0}, {1, 2, 3, 255}})},
      {"half-opaque pair", pixels_of({{100, 0, 0, 255}, {200, 0, 0, 85}}), 2, 1, 2, 1, pixels_of({{125, 0, 0, 170}})},
  };
  // In the half-opaque pair, red is (100 * 255 + 200 * 85) / 340 = 125 and opacity (255 + 85) / 2
  // = 170. The lone red pixel keeps its full 255, since transparent neighbours weigh nothing, but
  // its opacity becomes 255 / 4, rounded to 64.
  for (const Case& c : cases) {
    const RgbaImage out = box_shrink_rgba(c.pixels, c.w, c.h, c.fx, c.fy);
    EXPECT_EQ(out.pixels, c.expected) << c.name;
  }
}

// Edge blocks are narrower: a 3 × 3 picture by 2 × 2 gives 2 × 2 whose right
// column and bottom row come from one source column or row.
TEST(BoxShrink, EdgeBlocksAreNarrower) {
  std::vector<std::uint8_t> pixels;
  for (std::uint8_t v = 0; v < 9; ++v) pixels.insert(pixels.end(), {static_cast<std::uint8_t>(v * 20), 0, 0, 255});
  const RgbaImage out = box_shrink_rgba(pixels, 3, 3, 2, 2);
  ASSERT_EQ(out.width, 2u);
  ASSERT_EQ(out.height, 2u);
  EXPECT_EQ(at(out, 0, 0), (Pixel{40, 0, 0, 255}));   // (0 + 20 + 60 + 80) / 4
  EXPECT_EQ(at(out, 1, 0), (Pixel{70, 0, 0, 255}));   // (40 + 100) / 2
  EXPECT_EQ(at(out, 0, 1), (Pixel{130, 0, 0, 255}));  // (120 + 140) / 2
  EXPECT_EQ(at(out, 1, 1), (Pixel{160, 0, 0, 255}));
}

// Against a direct computation in double precision on a random picture.
TEST(BoxShrink, AgreesWithDirectAverage) {
  // The fixed seed gives the same picture on every run.
  std::mt19937 rng(5);
  const std::uint32_t w = 29, h = 17;
  std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
  for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
  // 40 by 40 exceeds the picture, so one block covers it all; 3 by 2 leaves a last column two
  // pixels wide.
  for (const auto& [fx, fy] : {std::pair{3u, 2u}, std::pair{5u, 5u}, std::pair{1u, 4u}, std::pair{40u, 40u}}) {
    const RgbaImage out = box_shrink_rgba(pixels, w, h, fx, fy);
    ASSERT_EQ(out.width, (w + fx - 1) / fx);
    ASSERT_EQ(out.height, (h + fy - 1) / fy);
    for (std::uint32_t i = 0; i < out.height; ++i) {
      for (std::uint32_t j = 0; j < out.width; ++j) {
        double a = 0, n = 0, s[3] = {0, 0, 0};
        for (std::uint32_t y = i * fy; y < std::min(h, i * fy + fy); ++y) {
          for (std::uint32_t x = j * fx; x < std::min(w, j * fx + fx); ++x) {
            const std::uint8_t* p = pixels.data() + (std::size_t{y} * w + x) * 4;
            a += p[3] / 255.0, n += 1;
            for (int c = 0; c < 3; ++c) s[c] += p[c] * (p[3] / 255.0);
          }
        }
        const Pixel got = at(out, j, i);
        // Colour is rounded down and opacity to nearest; the tolerance of 1 absorbs a double
        // landing just below a whole number.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], std::floor(s[c] / a), 1) << j << "," << i;
        EXPECT_NEAR(got[3], std::round(a / n * 255), 1);
      }
    }
  }
}

}  // namespace
