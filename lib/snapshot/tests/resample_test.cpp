// The two Lanczos resamplers against a direct computation in double
// precision on small pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>

#include "snapshot/background.h"
#include "snapshot/image_scale.h"
#include "snapshot/lanczos.h"

namespace {

using snapshot::RgbaImage;

double kernel(double x) {
  x = std::fabs(x);
  if (x < 1e-6) return 1;
  if (x >= 2) return 0;
  const double px = std::numbers::pi * x;
  return 2 * std::sin(px) * std::sin(px / 2) / (px * px);
}

// Weights of every source index for target index i, from the definition.
std::vector<double> direct_weights(std::uint32_t n, std::uint32_t m, std::uint32_t i) {
  const double r = double(n) / m, c = std::max(1.0, r);
  const double v = (i + 0.5) * r - 0.5;
  std::vector<double> w(n, 0.0);
  for (std::uint32_t j = 0; j < n; ++j)
    if (j >= std::floor(v - 2 * c) && j < std::ceil(v + 2 * c)) w[j] = kernel((j - v) / c);
  return w;
}

RgbaImage random_picture(std::uint32_t w, std::uint32_t h, unsigned seed, bool transparent_parts) {
  std::mt19937 rng(seed);
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(rng());
  if (!transparent_parts)
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  else
    for (std::size_t i = 3; i < image.pixels.size(); i += 40) image.pixels[i] = 0;
  return image;
}

struct Direct {
  double w, a, r, g, b;
};

Direct direct_sum(const RgbaImage& src, std::uint32_t tw, std::uint32_t th, std::uint32_t x, std::uint32_t y,
                  bool normalise) {
  std::vector<double> wx = direct_weights(src.width, tw, x), wy = direct_weights(src.height, th, y);
  if (normalise) {
    for (auto* v : {&wx, &wy}) {
      double s = 0;
      for (double e : *v) s += e;
      if (std::fabs(s) > 1e-6)
        for (double& e : *v) e /= s;
    }
  }
  Direct d{0, 0, 0, 0, 0};
  for (std::uint32_t sy = 0; sy < src.height; ++sy) {
    for (std::uint32_t sx = 0; sx < src.width; ++sx) {
      const double w = wx[sx] * wy[sy];
      if (w == 0) continue;
      const std::uint8_t* p = src.pixels.data() + (std::size_t{sy} * src.width + sx) * 4;
      const double a = p[3] / 255.0;
      d.w += w, d.a += a * w, d.r += p[0] * a * w, d.g += p[1] * a * w, d.b += p[2] * a * w;
    }
  }
  return d;
}

// The filter's own sine against the C library's double sine: within half a
// float ulp (correctly rounded but for a rounding of a rounding) over every
// 997th float of its domain, both signs, and next to the zeros at π and 2π
// (where a reduction with a rounded π would lose every digit).
TEST(LanczosKernel, SineIsTheRoundedDoubleSine) {
  const auto check = [](float x) {
    const double exact = std::sin(static_cast<double>(x));
    const float got = snapshot::sin_f32(x);
    const double ulp = exact == 0.0 ? 0x1p-149 : std::ldexp(1.0, std::ilogb(static_cast<float>(exact)) - 23);
    ASSERT_LE(std::fabs(static_cast<double>(got) - exact), 0.50001 * ulp) << std::hexfloat << x;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(snapshot::sin_f32(-x)), std::bit_cast<std::uint32_t>(-got)) << x;
  };
  for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(7.0f); bits += 997) check(std::bit_cast<float>(bits));
  for (const float zero : {std::numbers::pi_v<float>, 2 * std::numbers::pi_v<float>}) {
    float x = zero;
    for (int k = 0; k < 4; ++k) x = std::nextafter(x, 0.0f);
    for (int k = 0; k < 9; ++k, x = std::nextafter(x, 8.0f)) check(x);
  }
  for (const float x : {0.0f, 0x1p-149f, 1e-20f, 0.5f * std::numbers::pi_v<float>, 7.0f}) check(x);
}

// The kernel stays next to the true Lanczos-2 kernel, and it is the float
// formula with correctly rounded sines, which every IEEE target computes
// alike.
TEST(LanczosKernel, CloseToTheTrueKernel) {
  double worst = 0;
  for (std::uint32_t i = 0; i <= 250000; ++i) {
    const float x = static_cast<float>(i) * 1e-5f - 0.25f;
    const float got = snapshot::lanczos2(x);
    worst = std::max(worst, std::fabs(static_cast<double>(got) - kernel(x)));
    const float ax = std::fabs(x);
    if (ax >= 1e-6f && ax < 2.0f) {
      const float px = std::numbers::pi_v<float> * ax;
      const float s1 = static_cast<float>(std::sin(static_cast<double>(px)));
      const float s2 = static_cast<float>(std::sin(static_cast<double>(px / 2.0f)));
      ASSERT_EQ(got, 2.0f * s1 * s2 / (px * px)) << x;
    }
  }
  EXPECT_LT(worst, 3e-7);
  EXPECT_EQ(snapshot::lanczos2(0.0f), 1.0f);
  EXPECT_EQ(snapshot::lanczos2(-2.0f), 0.0f);
  EXPECT_EQ(snapshot::lanczos2(std::nanf("")), 0.0f);
}

TEST(LanczosTaps, FollowTheStretchedKernel) {
  // A 2480-pixel module shown 595 pixels wide is shrunk by 2 first; 1240 to
  // 595 stretches the kernel by about 2.08, giving 10 taps.
  const snapshot::FilterTaps taps = snapshot::lanczos2_taps(1240, 595, true);
  EXPECT_EQ(taps.taps, 10u);
  EXPECT_EQ(snapshot::lanczos2_taps(100, 400, true).taps, 5u);
  for (const auto& [n, m] : {std::pair{1240u, 595u}, std::pair{7u, 23u}, std::pair{23u, 7u}, std::pair{1u, 5u}}) {
    const snapshot::FilterTaps f = snapshot::lanczos2_taps(n, m, false);
    for (std::uint32_t i = 0; i < m; ++i) {
      const std::vector<double> expected = direct_weights(n, m, i);
      for (std::uint32_t j = 0; j < n; ++j) {
        const double got = j >= f.first[i] && j - f.first[i] < f.taps ? f.row(i)[j - f.first[i]] : 0.0;
        ASSERT_NEAR(got, expected[j], 1e-4) << n << "→" << m << " i " << i << " j " << j;
      }
    }
  }
}

// The backgrounds' separable filter, normalised per axis, with straight
// alpha out.
TEST(LanczosResample, AgreesWithDirectComputation) {
  for (const auto& [sw, sh, tw, th] : {std::array{13u, 9u, 5u, 4u}, std::array{6u, 5u, 17u, 11u},
                                       std::array{20u, 3u, 7u, 9u}}) {
    const RgbaImage src = random_picture(sw, sh, sw * 31 + th, true);
    const RgbaImage out = snapshot::lanczos_resample_rgba(src, tw, th);
    ASSERT_EQ(out.width, tw);
    ASSERT_EQ(out.height, th);
    for (std::uint32_t y = 0; y < th; ++y) {
      for (std::uint32_t x = 0; x < tw; ++x) {
        const Direct d = direct_sum(src, tw, th, x, y, true);
        const std::uint8_t* p = out.pixels.data() + (std::size_t{y} * tw + x) * 4;
        const double alpha = std::clamp(d.a, 0.0, 1.0);
        if (alpha <= 0.001) {
          EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);
          continue;
        }
        EXPECT_NEAR(p[0], std::clamp(d.r / d.a, 0.0, 255.0), 1.0);
        EXPECT_NEAR(p[1], std::clamp(d.g / d.a, 0.0, 255.0), 1.0);
        EXPECT_NEAR(p[2], std::clamp(d.b / d.a, 0.0, 255.0), 1.0);
        EXPECT_NEAR(p[3], std::clamp(std::round(255 * alpha), 1.0, 255.0), 1.0);
      }
    }
  }
}

// The pictures' two-dimensional filter: unnormalised taps, opacity as a
// float.
TEST(LanczosScale, AgreesWithDirectComputation) {
  for (const auto& [sw, sh, tw, th] : {std::array{13u, 9u, 5u, 4u}, std::array{6u, 5u, 17u, 11u},
                                       std::array{1u, 1u, 3u, 2u}}) {
    const RgbaImage src = random_picture(sw, sh, sw * 7 + th, true);
    const snapshot::ScaledImage out = snapshot::lanczos_scale(src, tw, th);
    ASSERT_EQ(out.pixels.size(), std::size_t{tw} * th);
    for (std::uint32_t y = 0; y < th; ++y) {
      for (std::uint32_t x = 0; x < tw; ++x) {
        const Direct d = direct_sum(src, tw, th, x, y, false);
        const snapshot::ScaledPixel& p = out.pixels[std::size_t{y} * tw + x];
        const double opacity = std::clamp(d.a / d.w, 0.0, 1.0);
        if (!(std::fabs(d.w) >= 1e-6 && d.a > 1e-6 && opacity > 0.001)) {
          EXPECT_EQ(p.a, 0.0f);
          continue;
        }
        EXPECT_NEAR(p.a, opacity, 1e-4);
        EXPECT_NEAR(p.r, std::clamp(d.r / d.a, 0.0, 255.0), 1.0);
        EXPECT_NEAR(p.g, std::clamp(d.g / d.a, 0.0, 255.0), 1.0);
        EXPECT_NEAR(p.b, std::clamp(d.b / d.a, 0.0, 255.0), 1.0);
      }
    }
  }
}

// Transparent pixels lend no colour: left half transparent black, right half
// opaque red stays red wherever anything shows, fading across the seam.
TEST(LanczosScale, TransparentColourDoesNotBleed) {
  RgbaImage src{16, 4, std::vector<std::uint8_t>(16 * 4 * 4, 0)};
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 8; x < 16; ++x) {
      std::uint8_t* p = src.pixels.data() + (y * 16 + x) * 4;
      p[0] = 255, p[3] = 255;
    }
  const snapshot::ScaledImage out = snapshot::lanczos_scale(src, 11, 3);
  float previous = -1;
  for (std::uint32_t x = 0; x < 11; ++x) {
    const snapshot::ScaledPixel& p = out.pixels[11 + x];
    if (p.a > 0.001f) {
      EXPECT_GE(p.r, 254) << x;
      EXPECT_EQ(p.g, 0);
      EXPECT_EQ(p.b, 0);
    }
    EXPECT_GE(p.a + 0.02f, previous) << x;  // rises across the seam (ringing aside)
    previous = p.a;
  }
  EXPECT_EQ(out.pixels[11].a, 0.0f);
  EXPECT_NEAR(out.pixels[21].a, 1.0f, 0.01f);
}

// The separable filter channel by channel, one float operation at a time in
// the filter's order: what the resampler must give to the bit, however it
// groups its work.
RgbaImage plain_separable(const RgbaImage& src, std::uint32_t w, std::uint32_t h) {
  const snapshot::FilterTaps across = snapshot::lanczos2_taps(src.width, w, true);
  const snapshot::FilterTaps down = snapshot::lanczos2_taps(src.height, h, true);
  std::vector<float> rows(std::size_t{src.height} * w * 4);
  for (std::uint32_t sy = 0; sy < src.height; ++sy) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t x0 = across.first[x];
      float r = 0, g = 0, b = 0, a = 0;
      for (std::uint32_t k = 0; k < std::min(across.taps, src.width - x0); ++k) {
        const std::uint8_t* p = src.pixels.data() + (std::size_t{sy} * src.width + x0 + k) * 4;
        const float aw = static_cast<float>(p[3]) / 255.0f * across.row(x)[k];
        r += static_cast<float>(p[0]) * aw;
        g += static_cast<float>(p[1]) * aw;
        b += static_cast<float>(p[2]) * aw;
        a += aw;
      }
      float* o = rows.data() + (std::size_t{sy} * w + x) * 4;
      o[0] = r, o[1] = g, o[2] = b, o[3] = a;
    }
  }
  RgbaImage out{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      float s[4] = {0, 0, 0, 0};
      const std::uint32_t y0 = down.first[y];
      for (std::uint32_t k = 0; k < std::min(down.taps, src.height - y0); ++k) {
        for (int c = 0; c < 4; ++c) s[c] += rows[(std::size_t{y0 + k} * w + x) * 4 + c] * down.row(y)[k];
      }
      const float alpha = std::clamp(s[3], 0.0f, 1.0f);
      if (!(alpha > 0.001f)) continue;
      std::uint8_t* o = out.pixels.data() + (std::size_t{y} * w + x) * 4;
      for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(std::clamp(s[c] / s[3], 0.0f, 255.0f));
      o[3] = static_cast<std::uint8_t>(std::clamp(std::round(255.0f * alpha), 1.0f, 255.0f));
    }
  }
  return out;
}

// Whether `got` is the part `part` of `whole`, pixel for pixel.
::testing::AssertionResult is_part_of(const RgbaImage& whole, const snapshot::BoxPart& part, const RgbaImage& got) {
  if (got.width != part.x1 - part.x0 || got.height != part.y1 - part.y0)
    return ::testing::AssertionFailure() << "size " << got.width << "×" << got.height;
  for (std::uint32_t y = part.y0; y < part.y1; ++y) {
    const auto row = whole.pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * whole.width + part.x0) * 4);
    const auto got_row = got.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y - part.y0} * got.width * 4);
    if (!std::equal(row, row + static_cast<std::ptrdiff_t>(got.width) * 4, got_row))
      return ::testing::AssertionFailure() << "row " << y;
  }
  return ::testing::AssertionSuccess();
}

// Opaque pictures (whose alpha weights the resampler leaves out) and
// pictures with transparent pixels, shrunk and enlarged; every part of the
// result is that part of the whole, to the bit, and so is the whole. The
// sizes give the filter 5, 14, 17 (the most taps summed without a loop) and
// 46 taps, and rows whose last columns and rows have fewer taps left.
TEST(LanczosResample, PartsAndWholeMatchThePlainFilterToTheBit) {
  for (const bool transparent : {false, true}) {
    for (const auto& [sw, sh, tw, th] :
         {std::array{61u, 47u, 19u, 15u}, std::array{9u, 7u, 23u, 18u}, std::array{40u, 5u, 40u, 5u},
          std::array{64u, 48u, 16u, 12u}, std::array{100u, 90u, 9u, 8u}, std::array{67u, 13u, 17u, 13u}}) {
      const RgbaImage src = random_picture(sw, sh, sw * 7 + th, transparent);
      const RgbaImage whole = plain_separable(src, tw, th);
      EXPECT_EQ(snapshot::lanczos_resample_rgba(src, tw, th).pixels, whole.pixels) << sw << "→" << tw;
      const snapshot::BoxPart parts[] = {
          {0, 0, tw, th}, {1, 2, tw - 1, th - 1}, {tw - 1, th - 1, tw, th}, {0, th / 2, tw / 2, th}, {3, 0, 4, th}};
      for (const snapshot::BoxPart& part : parts) {
        ASSERT_TRUE(is_part_of(whole, part, snapshot::lanczos_resample_rgba(src, tw, th, part)))
            << sw << "→" << tw << " part " << part.x0 << "," << part.y0;
      }
    }
  }
}

// Pictures large enough to be made in bands of rows on several threads
// (where the machine has more than one core): the rows at the bands' edges,
// whose source rows two bands both resample, come out as in one pass. The
// third kind has wholly transparent areas, whose pixels come out all zero
// beside shown ones.
TEST(LanczosResample, LargePicturesMatchThePlainFilterToTheBit) {
  for (const int kind : {0, 1, 2}) {
    for (const auto& [sw, sh, tw, th] : {std::array{640u, 960u, 200u, 301u}, std::array{300u, 200u, 903u, 707u}}) {
      RgbaImage src = random_picture(sw, sh, sw + th, kind > 0);
      if (kind == 2) {
        for (std::uint32_t y = 0; y < sh; ++y)
          for (std::uint32_t x = 0; x < sw; ++x)
            if (x < sw / 3 || (y / 40) % 3 == 0) src.pixels[(std::size_t{y} * sw + x) * 4 + 3] = 0;
      }
      const RgbaImage whole = plain_separable(src, tw, th);
      EXPECT_EQ(snapshot::lanczos_resample_rgba(src, tw, th).pixels, whole.pixels) << sw << "→" << tw;
      const snapshot::BoxPart part{5, 37, tw - 3, th - 41};
      ASSERT_TRUE(is_part_of(whole, part, snapshot::lanczos_resample_rgba(src, tw, th, part))) << sw << "→" << tw;
    }
  }
}

TEST(ImageShrinkFactors, OnlyLargePicturesAndTowardsTwiceTheTarget) {
  struct Case {
    std::uint32_t sw, sh, w, h, fx, fy;
  };
  const Case cases[] = {
      {1000, 800, 100, 80, 1, 1},   // not above 1000
      {1001, 800, 100, 80, 6, 5},   // min(10, 6) and min(10, 5)
      {4000, 3000, 4000, 3000, 1, 1},
      {4000, 3000, 3000, 10, 1, 150},
      {2000, 10, 100, 1, 10, 5},
  };
  for (const Case& c : cases) {
    const auto [fx, fy] = snapshot::image_shrink_factors(c.sw, c.sh, c.w, c.h);
    EXPECT_EQ(fx, c.fx) << c.sw << "x" << c.sh;
    EXPECT_EQ(fy, c.fy) << c.sw << "x" << c.sh;
  }
}

}  // namespace
