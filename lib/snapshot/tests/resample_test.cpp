// The two Lanczos resamplers against a direct computation in double
// precision on small pictures.
#include <gtest/gtest.h>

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
