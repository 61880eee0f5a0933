#include "snapshot/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "image_tools.h"

namespace {

using snapshot::base64_decode;
using snapshot::base64_encode;
using snapshot_test::Bytes;

Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// The coreutils tool agrees on every tail length (0, 1 and 2 spare bytes)
// both ways: our text is its text, and its line-broken text decodes to the
// input.
TEST(Base64, AgreesWithCoreutils) {
  for (const std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 56u, 57u, 58u, 1000u, 4099u}) {
    const Bytes input = random_bytes(n, static_cast<unsigned>(n));
    const auto path = snapshot_test::out_dir() / ("b64_" + std::to_string(n) + ".bin");
    snapshot_test::write_file(path, input);
    const auto unbroken = snapshot_test::capture("base64 -w0 '" + path.string() + "'");
    const auto broken = snapshot_test::capture("base64 '" + path.string() + "'");  // 76-character lines
    ASSERT_TRUE(unbroken && broken);
    EXPECT_EQ(base64_encode(input), *unbroken) << n;
    EXPECT_EQ(base64_decode(*broken), input) << n;
  }
}

TEST(Base64, DecodesLeniently) {
  struct Case {
    std::string text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"QQ==", {0x41}},
      {"QQ", {0x41}},
      // Padding in the middle is skipped, not obeyed.
      {"QQ==QQ==", {0x41, 0x04, 0x10}},
      // A single character after the last whole byte adds nothing.
      {"QUJD", {'A', 'B', 'C'}},
      {"QUJDR", {'A', 'B', 'C'}},
      {"", {}},
      {"====", {}},
      // White space, line breaks, URL-safe characters and bytes of 0x80 and
      // above are all skipped.
      {" Q\tU\r\nJ-D_\xC3\xA7", {'A', 'B', 'C'}},
  };
  for (const Case& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
}

TEST(Base64, EncodesShortInputs) {
  EXPECT_EQ(base64_encode(Bytes{}), "");
  EXPECT_EQ(base64_encode(Bytes{0x41}), "QQ==");
  EXPECT_EQ(base64_encode(Bytes{0x41, 0x42}), "QUI=");
  EXPECT_EQ(base64_encode(Bytes{0xFB, 0xFF, 0xBF}), "+/+/");
}

}  // namespace
