// QR pictures: the exact module grid and quiet zone in an 8-bit greyscale PNG
// that libpng, pngcheck and zbarimg accept.
#include "snapshot/qr_image.h"

#include <gtest/gtest.h>

#include <string>

#include "image_tools.h"
#include "layout/qr.h"
#include "snapshot/base64.h"
#include "snapshot/image_encoding.h"

namespace {

using snapshot_test::Bytes;

// Every pixel against the symbol: four light modules around it, each module
// s × s pixels, dark ones black and light ones white, nothing in between.
void expect_grid(const snapshot::RgbaImage& image, const layout::qr::QrCode& code, std::uint32_t s) {
  const std::uint32_t side = (code.size + 8) * s;
  ASSERT_EQ(image.width, side);
  ASSERT_EQ(image.height, side);
  std::size_t wrong = 0;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint32_t row = y / s, column = x / s;
      const bool in_symbol = row >= 4 && column >= 4 && row < code.size + 4 && column < code.size + 4;
      const std::uint8_t expected = in_symbol && code.dark(row - 4, column - 4) ? 0 : 255;
      const std::uint8_t* p = &image.pixels[(std::size_t{y} * side + x) * 4];
      if (p[0] != expected || p[1] != expected || p[2] != expected || p[3] != 255) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(QrPicture, ModuleGridAndQuietZoneAtEveryScale) {
  const std::string longest(layout::qr::kMaxTextBytes, 'x');
  for (const std::string& text : {std::string("A"), std::string("https://www.uyap.gov.tr/dogrula?k=ŞĞÜ1234"), longest}) {
    const auto code = layout::qr::encode(text);
    ASSERT_TRUE(code);
    // 0 draws at 1 pixel a module; past 64 at 64 (tried on the smallest
    // symbol only, to keep the test quick).
    for (const auto& [asked, drawn] : {std::pair{0u, 1u}, std::pair{1u, 1u}, std::pair{6u, 6u}, std::pair{8u, 8u},
                                       std::pair{1000u, 64u}}) {
      if (asked == 1000u && text.size() > 1) continue;
      SCOPED_TRACE(text.substr(0, 20) + " at " + std::to_string(asked));
      const auto picture = snapshot::qr_png_base64(text, asked);
      ASSERT_TRUE(picture);
      const Bytes png = snapshot::base64_decode(*picture);
      ASSERT_GE(png.size(), 26u);
      EXPECT_EQ(png[24], 8) << "bit depth";
      EXPECT_EQ(png[25], 0) << "greyscale";
      const auto reference = snapshot_test::libpng_rgba(png);
      ASSERT_TRUE(reference);
      expect_grid(*reference, *code, drawn);
      // The engine's own decoder sees the same pixels.
      const auto own = snapshot::decode_base64_image(*picture);
      ASSERT_TRUE(own.ok());
      EXPECT_EQ(own->pixels, reference->pixels);
    }
  }
}

TEST(QrPicture, ZbarReadsTheTextBack) {
  for (const std::string& text : {std::string("Tavrin"), std::string("Çağrı ışığı: 2024/15 E."),
                                 std::string("https://vatandas.uyap.gov.tr/?q=ğüşiöç")}) {
    SCOPED_TRACE(text);
    for (const std::uint32_t s : {6u, 8u}) {
      const auto picture = snapshot::qr_png_base64(text, s);
      ASSERT_TRUE(picture);
      const auto path = snapshot_test::out_dir() / "qr.png";
      snapshot_test::write_file(path, snapshot::base64_decode(*picture));
      EXPECT_TRUE(snapshot_test::run("pngcheck -q '" + path.string() + "' >/dev/null"));
      const auto read = snapshot_test::capture("zbarimg --raw -q '" + path.string() + "' 2>/dev/null");
      ASSERT_TRUE(read) << "zbarimg found no symbol (is zbar-tools installed?)";
      EXPECT_EQ(*read, text + "\n");
    }
  }
}

TEST(QrPicture, TextsTheSymbolCannotHoldMakeNoPicture) {
  EXPECT_FALSE(snapshot::qr_png_base64("", 6));
  EXPECT_FALSE(snapshot::qr_png_base64(std::string(layout::qr::kMaxTextBytes + 1, 'x'), 6));
}

TEST(GreyPng, BuffersOfAnotherSizeGiveNoFile) {
  const Bytes pixels(12, 128);
  EXPECT_TRUE(snapshot::encode_png_grey(pixels, 3, 3).empty());
  EXPECT_TRUE(snapshot::encode_png_grey(pixels, 0, 0).empty());
  EXPECT_TRUE(snapshot::encode_png_grey({}, 0, 5).empty());
  // A gradient through every Sub difference decodes to the same bytes.
  Bytes ramp(256 * 3);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i * 37 + i / 256);
  const auto decoded = snapshot_test::libpng_rgba(snapshot::encode_png_grey(ramp, 256, 3));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->width, 256u);
  ASSERT_EQ(decoded->height, 3u);
  for (std::size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(decoded->pixels[i * 4], ramp[i]) << i;
}

}  // namespace
