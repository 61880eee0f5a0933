// The photo and transparency tests, the area-averaging downscale and the
// base64 reader of stored pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "downscale.h"
#include "imgopt/imgopt.h"
#include "imgopt/picture.h"
#include "snapshot/base64.h"
#include "support.h"

namespace imgopt_test {
namespace {

using namespace tavrin_app::imgopt;

Picture blank(std::uint32_t width, std::uint32_t height, std::uint8_t channels, std::uint8_t bits = 8) {
  Picture p;
  p.width = width;
  p.height = height;
  p.channels = channels;
  p.bits = bits;
  p.pixels.assign(p.row_bytes() * height, 0);
  return p;
}

// Pixel `i` (in row order) of an 8-bit RGB picture set to a 24-bit colour.
void set_rgb(Picture& p, std::size_t i, std::uint32_t rgb) {
  p.pixels[i * 3] = static_cast<std::uint8_t>(rgb >> 16);
  p.pixels[i * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
  p.pixels[i * 3 + 2] = static_cast<std::uint8_t>(rgb);
}

// A 200 × 100 picture (20 000 pixels: every pixel is sampled) with
// `distinct` different colours, the rest repeating the first.
Picture with_distinct_colours(std::size_t distinct) {
  Picture p = blank(200, 100, 3);
  for (std::size_t i = 0; i < distinct; ++i) set_rgb(p, i, static_cast<std::uint32_t>(i * 7919));
  return p;
}

// 200 × 200 = 40 000 pixels: one in two is sampled, in row order across
// rows. Sampled pixels share one colour and the others are all different,
// or the other way round.
Picture alternating(bool sampled_distinct) {
  Picture p = blank(200, 200, 3);
  for (std::size_t i = 0; i < 40000; ++i) {
    const bool sampled = i % 2 == 0;
    set_rgb(p, i, sampled == sampled_distinct ? static_cast<std::uint32_t>(i * 389 + 1) : 0x808080);
  }
  return p;
}

TEST(PhotoTest, DistinctColoursAmongTheSamples) {
  const Picture noise = photo(300, 200);
  Picture grey_strip = blank(1, 1000, 1);
  Picture colour_strip = blank(1000, 1, 3);
  for (std::size_t i = 0; i < 1000; ++i) {
    grey_strip.pixels[i] = static_cast<std::uint8_t>(i);
    set_rgb(colour_strip, i, static_cast<std::uint32_t>(i * 12345));
  }
  Picture four = blank(2, 2, 3);
  for (std::size_t i = 0; i < 4; ++i) set_rgb(four, i, static_cast<std::uint32_t>(i + 1));
  Picture one_colour = blank(2, 2, 3);
  const struct {
    const char* name;
    Picture picture;
    bool photo;
  } cases[] = {
      {"noisy photograph", noise, true},
      {"flat diagram", diagram(300, 200), false},
      {"1 x 1000 strip", grey_strip, false},
      {"1000 x 1 strip", colour_strip, false},
      {"2 x 2, four colours", four, true},
      {"2 x 2, one colour", one_colour, false},
      // Exactly a quarter is not more than a quarter.
      {"5 000 of 20 000", with_distinct_colours(5000), false},
      {"5 001 of 20 000", with_distinct_colours(5001), true},
      {"sampled pixels alike", alternating(false), false},
      {"sampled pixels distinct", alternating(true), true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_photo_like(c.picture), c.photo) << c.name;
}

TEST(PhotoTest, EveryLayoutIsJudgedAsEightBitRgb) {
  // The same noise as grey (at most 256 colours: never a photo at this
  // size), as 16-bit RGB and as RGBA.
  const Picture rgb = photo(300, 200);
  Picture grey = blank(300, 200, 1), rgba = blank(300, 200, 4), rgb16 = blank(300, 200, 3, 16);
  for (std::size_t i = 0; i < 60000; ++i) {
    grey.pixels[i] = rgb.pixels[i * 3];
    std::memcpy(&rgba.pixels[i * 4], &rgb.pixels[i * 3], 3);
    rgba.pixels[i * 4 + 3] = static_cast<std::uint8_t>(i);
    for (int c = 0; c < 3; ++c) {
      const std::uint16_t v = static_cast<std::uint16_t>(rgb.pixels[i * 3 + c] * 257);
      std::memcpy(&rgb16.pixels[(i * 3 + c) * 2], &v, 2);
    }
  }
  EXPECT_FALSE(is_photo_like(grey));
  EXPECT_TRUE(is_photo_like(rgba));
  EXPECT_TRUE(is_photo_like(rgb16));
}

TEST(Transparency, AnyAlphaBelowOpaqueInEightBits) {
  Picture rgba = blank(50, 40, 4);
  for (std::size_t i = 3; i < rgba.pixels.size(); i += 4) rgba.pixels[i] = 255;
  EXPECT_FALSE(is_transparent(rgba));
  rgba.pixels[(17 * 50 + 33) * 4 + 3] = 254;
  EXPECT_TRUE(is_transparent(rgba));

  // 16-bit alpha is judged rounded to 8 bits: 65 407 still reads 255.
  Picture grey_alpha = blank(3, 1, 2, 16);
  const auto alpha = [&](std::uint16_t a) {
    for (std::size_t i = 0; i < 3; ++i) std::memcpy(&grey_alpha.pixels[(i * 2 + 1) * 2], &a, 2);
    return is_transparent(grey_alpha);
  };
  EXPECT_FALSE(alpha(65535));
  EXPECT_FALSE(alpha(65407));
  EXPECT_TRUE(alpha(65406));

  // Layouts without alpha never are.
  EXPECT_FALSE(is_transparent(blank(4, 4, 3)));
  EXPECT_FALSE(is_transparent(blank(4, 4, 1)));
}

TEST(BoxDownscale, AveragesTheCoveredShareOfEachPixel) {
  // 3 → 2 across: the middle pixel is shared half and half.
  Picture row = blank(3, 1, 1);
  row.pixels = {30, 90, 150};
  const Picture two = box_downscale(row, 2);
  ASSERT_EQ(two.width, 2u);
  ASSERT_EQ(two.height, 1u);
  // (30 + 0.5 × 90) / 1.5 = 50; (0.5 × 90 + 150) / 1.5 = 130.
  EXPECT_EQ(two.pixels, (std::vector<std::uint8_t>{50, 130}));

  // 4 × 2 RGBA → 2 × 1: each new pixel averages a 2 × 2 block, alpha too.
  Picture block = blank(4, 2, 4);
  for (std::size_t i = 0; i < block.pixels.size(); ++i) block.pixels[i] = static_cast<std::uint8_t>(i * 7);
  const Picture half = box_downscale(block, 2);
  ASSERT_EQ(half.height, 1u);
  for (std::size_t x = 0; x < 2; ++x)
    for (std::size_t c = 0; c < 4; ++c) {
      const auto at = [&](std::size_t px, std::size_t py) { return block.pixels[(py * 4 + px) * 4 + c]; };
      const int sum = at(2 * x, 0) + at(2 * x + 1, 0) + at(2 * x, 1) + at(2 * x + 1, 1);
      EXPECT_EQ(half.pixels[x * 4 + c], (sum + 2) / 4) << x << "," << c;
    }

  // 16-bit samples keep their depth and precision.
  Picture deep = blank(2, 2, 1, 16);
  const std::uint16_t values[4] = {1000, 2001, 3000, 4001};
  std::memcpy(deep.pixels.data(), values, 8);
  const Picture one = box_downscale(deep, 1);
  std::uint16_t mean;
  std::memcpy(&mean, one.pixels.data(), 2);
  EXPECT_EQ(one.bits, 16);
  EXPECT_EQ(mean, 2501);
}

TEST(BoxDownscale, SizesFollowTheAspectRatioAndNeverGrow) {
  const Picture p = blank(1000, 667, 3);
  const struct {
    std::uint32_t target, width, height;
  } cases[] = {{833, 833, 556}, {1, 1, 1}, {999, 999, 666}, {1000, 1000, 667}, {1200, 1000, 667}, {0, 1000, 667}};
  for (const auto& c : cases) {
    const Picture out = box_downscale(p, c.target);
    EXPECT_EQ(out.width, c.width) << c.target;
    EXPECT_EQ(out.height, c.height) << c.target;
  }
  // A strip keeps at least one row.
  EXPECT_EQ(box_downscale(blank(1000, 1, 3), 10).height, 1u);
  EXPECT_EQ(scaled_height(4000, 3000, 1888), 1416u);
}

TEST(BoxDownscale, MatchesImageMagicksAreaAverage) {
  const struct {
    std::uint32_t width, height, target;
  } cases[] = {{1000, 750, 833}, {1201, 601, 400}, {640, 480, 639}};
  for (const auto& c : cases) {
    const Picture source = photo(c.width, c.height, 30, c.target);
    const Picture ours = box_downscale(source, c.target);
    const Bytes theirs = magick_scale(source.pixels, c.width, c.height, ours.width, ours.height);
    EXPECT_GE(psnr(ours.pixels, theirs), 40.0) << c.width << " → " << c.target;
  }
}

TEST(Base64, StandardAlphabetStopsAtTheFirstPad) {
  const auto text = [](std::string_view s) {
    const auto bytes = base64_decode(s);
    return std::string(bytes.begin(), bytes.end());
  };
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"TWFu", "Man"},
      {"TW\r\nFu", "Man"},
      {" T W\tF u ", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWE=TWFu", "Ma"},        // text after the first "=" is ignored
      {"TWFu=garbage", "Man"},
      {"TQ", "M"},               // leftover bits dropped
      {"T", ""},
      {"", ""},
      {"-_TWFu", "Man"},         // outside the standard alphabet: skipped
      {"TW\xc3\xa7" "Fu", "Man"},
      {"=TWFu", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.in), c.out) << c.in;

  // Long texts with line breaks every 76 characters decode to what was
  // encoded.
  Bytes bytes(100003);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  const std::string flat = snapshot::base64_encode(bytes);
  std::string wrapped;
  for (std::size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + "\r\n";
  EXPECT_EQ(base64_decode(flat), bytes);
  EXPECT_EQ(base64_decode(wrapped), bytes);
}

}  // namespace
}  // namespace imgopt_test
