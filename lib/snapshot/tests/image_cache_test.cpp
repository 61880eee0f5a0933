#include <gtest/gtest.h>

#include "image_tools.h"
#include "snapshot/background.h"
#include "snapshot/base64.h"
#include "snapshot/image_decode.h"
#include "snapshot/image_scale.h"

namespace {

using snapshot::image_cache_stats;
using snapshot::scaled_image_cached;

std::string picture_data(const char* name, const std::string& args) {
  return snapshot::base64_encode(snapshot_test::magick(name, args));
}

class ImageCache : public ::testing::Test {
 protected:
  void SetUp() override { snapshot::clear_image_caches(); }
};

// Painting one picture at two zoom levels decodes once and keeps two scaled
// images; painting again reuses them.
TEST_F(ImageCache, DecodesOnceAndScalesOncePerSize) {
  const std::string data = picture_data("cache_a.png", "-size 40x30 gradient:red-blue");
  const auto small = scaled_image_cached(data, 20, 15);
  const auto large = scaled_image_cached(data, 80, 60);
  ASSERT_TRUE(small && large);
  EXPECT_EQ(small->width, 20u);
  EXPECT_EQ(large->height, 60u);
  EXPECT_EQ(small->pixels.size(), 20u * 15u);
  const auto stats = image_cache_stats();
  EXPECT_EQ(stats.decoded_entries, 1u);
  EXPECT_EQ(stats.decoded_bytes, 40u * 30u * 4u);
  EXPECT_EQ(stats.scaled_entries, 2u);
  EXPECT_EQ(stats.scaled_bytes, (20u * 15u + 80u * 60u) * 8u);
  EXPECT_EQ(scaled_image_cached(data, 20, 15), small);
}

// Data that does not decode is absent and remembered nowhere, so the next
// paint tries again.
TEST_F(ImageCache, UndecodableDataIsTriedAgain) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(scaled_image_cached("bm90IGEgcGljdHVyZQ==", 10, 10), nullptr);
    const auto stats = image_cache_stats();
    EXPECT_EQ(stats.decoded_entries, 0u);
    EXPECT_EQ(stats.scaled_entries, 0u);
  }
}

// A box of more pixels than any picture may have (a hostile document's) is
// left unpainted instead of exhausting memory.
TEST_F(ImageCache, RefusesBoxesBeyondThePixelLimit) {
  const std::string data = picture_data("cache_d.png", "-size 2x2 xc:red");
  EXPECT_EQ(scaled_image_cached(data, 100000, 100000), nullptr);
  EXPECT_EQ(scaled_image_cached(data, 1, 4294967295u), nullptr);
  EXPECT_EQ(snapshot::scaled_bg_cached({snapshot::BgKind::data, data}, 100000, 100000), nullptr);
  EXPECT_TRUE(scaled_image_cached(data, 3, 3));
}

// A scaled picture larger than the whole budget is still kept; everything
// else goes.
TEST_F(ImageCache, OversizedPictureStaysAlone) {
  if (snapshot::kMaxImagePixels < 2900u * 2900u) GTEST_SKIP() << "this build scales only smaller pictures";
  const std::string a = picture_data("cache_b.png", "-size 4x4 xc:green");
  const std::string b = picture_data("cache_c.png", "-size 1x1 xc:orange");
  ASSERT_TRUE(scaled_image_cached(a, 8, 8));
  const auto huge = scaled_image_cached(b, 2900, 2900);  // 67,280,000 bytes
  ASSERT_TRUE(huge);
  const auto stats = image_cache_stats();
  EXPECT_EQ(stats.scaled_entries, 1u);
  EXPECT_EQ(stats.scaled_bytes, 2900u * 2900u * 8u);
  EXPECT_EQ(scaled_image_cached(b, 2900, 2900), huge);
}

// A large picture shown small is box-filtered first; the result keeps the
// picture's colours (within the truncation of float sums).
TEST_F(ImageCache, LargePicturesAreShrunkFirst) {
  const std::string data = picture_data("cache_big.png", "-size 1600x1200 xc:'#3060c0'");
  const auto out = scaled_image_cached(data, 100, 75);
  ASSERT_TRUE(out);
  for (const snapshot::ScaledPixel& p : out->pixels) {
    ASSERT_NEAR(p.r, 0x30, 1);
    ASSERT_NEAR(p.g, 0x60, 1);
    ASSERT_NEAR(p.b, 0xc0, 1);
    ASSERT_NEAR(p.a, 1.0f, 1e-5f);
  }
}

}  // namespace
