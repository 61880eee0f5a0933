#include "emf/frame_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using tavrin_app::emf_frame_size;
using tavrin_app::FrameSize;

// An EMF header record with the given frame (hundredths of a millimetre).
std::vector<std::uint8_t> emf_header(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                     std::size_t size = 108) {
  std::vector<std::uint8_t> b(size, 0);
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 1);
  put(4, 108);
  put(24, static_cast<std::uint32_t>(left));
  put(28, static_cast<std::uint32_t>(top));
  put(32, static_cast<std::uint32_t>(right));
  put(36, static_cast<std::uint32_t>(bottom));
  put(40, 0x464D4520);
  return b;
}

TEST(EmfFrameSize, FramesAt200DpiWithTheLongerSideCapped) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    std::int32_t left, top, right, bottom;
    FrameSize size;
  } cases[] = {
      {"10 x 5 cm", 0, 0, 10000, 5000, {787, 394}},
      {"A4, unscaled", 0, 0, 21000, 29700, {1654, 2339}},
      {"100 x 50 cm, scaled from 7874 x 3937", 0, 0, 100000, 50000, {2400, 1200}},
      {"offset frame", -5000, 3000, 5000, 8000, {787, 394}},
      {"right equals left", 700, 0, 700, 5000, {1, 394}},
      {"right before left", 900, 0, 100, 5000, {1, 394}},
      {"a sliver: the short side never drops to 0", 0, 0, 1'000'000, 10, {2400, 1}},
      {"exactly 2400 px stays", 0, 0, 30480, 100, {2400, 8}},
      // The edges' difference needs 33 bits: in 32 it would wrap to -1.
      {"widest frame", kMin, 0, kMax, 1000, {2400, 1}},
      {"tallest frame", 0, kMin, 10000, kMax, {1, 2400}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(emf_frame_size(emf_header(c.left, c.top, c.right, c.bottom)), c.size) << c.what;
  }
}

TEST(EmfFrameSize, AnswersNoneForAnythingButAnEmf) {
  // 44 bytes hold the signature but are too short; 45 are enough.
  EXPECT_EQ(emf_frame_size(emf_header(0, 0, 10000, 5000, 44)), std::nullopt);
  EXPECT_EQ(emf_frame_size(emf_header(0, 0, 10000, 5000, 45)), (FrameSize{787, 394}));

  auto wrong_signature = emf_header(0, 0, 10000, 5000);
  wrong_signature[40] = 'e';
  EXPECT_EQ(emf_frame_size(wrong_signature), std::nullopt);

  // A placeable WMF: its own key at the start, no signature at offset 40.
  std::vector<std::uint8_t> wmf(200, 0);
  wmf[0] = 0xD7, wmf[1] = 0xCD, wmf[2] = 0xC6, wmf[3] = 0x9A;
  EXPECT_EQ(emf_frame_size(wmf), std::nullopt);

  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0,    0,   0,   1,   0,    0,    0,    1,    8, 2, 0, 0,  0,   0,   0,   0,
                                      0,    0,   0,   0,   0,    0,    0,    0,    0, 0, 0, 0,  0,   0,   0,   0};
  EXPECT_EQ(emf_frame_size(png), std::nullopt);
  EXPECT_EQ(emf_frame_size({}), std::nullopt);
}

TEST(EmfFrameSize, RefusesFourGibibytes) {
  // Only the length is looked at beyond the header, so a span that claims
  // 4 GiB over a small buffer is enough to see the refusal.
  const auto header = emf_header(0, 0, 10000, 5000);
  const std::span<const std::uint8_t> huge(header.data(), std::size_t{1} << 32);
  EXPECT_EQ(emf_frame_size(huge), std::nullopt);
  const std::span<const std::uint8_t> just_below(header.data(), (std::size_t{1} << 32) - 1);
  EXPECT_EQ(emf_frame_size(just_below), (FrameSize{787, 394}));
}

}  // namespace
