#include "snapshot/barcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "image_tools.h"
#include "layout/code39.h"
#include "snapshot/base64.h"

namespace {

using snapshot::Canvas;
using snapshot_test::Bytes;
using snapshot_test::test_fonts;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// The modulo-43 check character that the symbol carries after the text.
char check_character(std::string_view text) {
  unsigned sum = 0;
  for (const char c : upper(text)) sum += *layout::code39::lookup(static_cast<unsigned char>(c))->check_value;
  for (const char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"))
    if (*layout::code39::lookup(static_cast<unsigned char>(c))->check_value == sum % 43) return c;
  return '?';
}

snapshot::RgbaImage decoded(const snapshot::BarcodePicture& picture) {
  auto image = snapshot::decode_base64_image(picture.png_base64);
  EXPECT_TRUE(image.ok());
  return image.ok() ? *std::move(image) : snapshot::RgbaImage{};
}

// zbarimg reads every picture back as the upper-cased text and its check
// character.
TEST(BarcodePicture, ZbarReadsIt) {
  for (const std::string_view text : {"ABC-123", "tr 2024/15", "HELLO WORLD", "$/+%.", "9"}) {
    SCOPED_TRACE(text);
    const auto picture = snapshot::barcode_png_base64(text, test_fonts());
    ASSERT_TRUE(picture);
    const float units = 16.0f * static_cast<float>(text.size()) + 47.0f;
    EXPECT_FLOAT_EQ(picture->width_pt, 0.9f * units);
    EXPECT_EQ(picture->height_pt, 44.0f);
    const snapshot::RgbaImage image = decoded(*picture);
    EXPECT_EQ(image.width, static_cast<std::uint32_t>(std::ceil(3 * picture->width_pt)));
    EXPECT_EQ(image.height, 132u);

    const auto path = snapshot_test::out_dir() / "barcode.png";
    snapshot_test::write_file(path, snapshot::base64_decode(picture->png_base64));
    // The picture has no quiet zone of its own; the page around it gives one.
    const auto read = snapshot_test::capture("/usr/bin/convert '" + path.string() +
                                             "' -bordercolor white -border 60 png:- | zbarimg --raw -q - 2>/dev/null");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, upper(text) + check_character(text) + "\n");
  }
}

// At 3 pixels per point the bars take rows 0 to 89 and the caption sits on
// row 120.
TEST(BarcodePicture, BarsAndCaptionRows) {
  const auto picture = snapshot::barcode_png_base64("TAVRIN", test_fonts());
  ASSERT_TRUE(picture);
  const snapshot::RgbaImage image = decoded(*picture);
  const auto dark = [&](std::uint32_t x, std::uint32_t y) { return image.pixels[(y * image.width + x) * 4] < 128; };
  for (std::uint32_t y = 0; y < 90; ++y) ASSERT_TRUE(dark(0, y)) << y;  // the start character opens with a bar
  std::uint32_t ink_top = image.height, ink_bottom = 0;
  for (std::uint32_t y = 90; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (dark(x, y)) ink_top = std::min(ink_top, y), ink_bottom = std::max(ink_bottom, y);
    }
  }
  EXPECT_GT(ink_top, 95u);      // a gap under the bars
  EXPECT_EQ(ink_bottom, 119u);  // capitals and asterisks end on the baseline
}

TEST(Barcode, TextOutsideCode39DrawsNothing) {
  layout::ImageBox item;
  item.w = 100, item.h = 44;
  for (const std::string_view text : {"", "ç", "A*B", "abç"}) {
    Canvas canvas(120, 50);
    snapshot::draw_barcode(canvas, test_fonts(), text, item, 1.0f, 0, 0, 50);
    EXPECT_TRUE(std::all_of(canvas.pixels().begin(), canvas.pixels().end(), [](std::uint8_t v) { return v == 255; }))
        << text;
    EXPECT_FALSE(snapshot::barcode_png_base64(text, test_fonts())) << text;
  }
}

TEST(Barcode, LowerCaseIsDrawnAsUpperCase) {
  EXPECT_EQ(snapshot::barcode_png_base64("abc-x1", test_fonts())->png_base64,
            snapshot::barcode_png_base64("ABC-X1", test_fonts())->png_base64);
}

// A barcode cut by a strip boundary is drawn partly by each strip; together
// they give the barcode drawn whole.
TEST(Barcode, StripsLineUp) {
  layout::ImageBox item;
  item.x = 12.3f, item.y = 7.6f, item.w = 140.0f, item.h = 44.0f;
  const float scale = 1.37f;
  Canvas whole(220, 80);
  snapshot::draw_barcode(whole, test_fonts(), "STRIP-42", item, scale, 0, 0, 80);
  for (const auto& [y0, y1] : {std::pair{0, 25}, std::pair{25, 64}, std::pair{64, 80}}) {
    Canvas band(220, static_cast<std::uint32_t>(y1 - y0));
    snapshot::draw_barcode(band, test_fonts(), "STRIP-42", item, scale, -y0, y0, y1);
    const auto expected = whole.pixels().subspan(std::size_t{220} * 3 * y0, band.pixels().size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), band.pixels().begin())) << y0;
  }
}

// Without a Consolas face the caption comes from the set's default face, at
// the same size and place.
TEST(Barcode, CaptionFallsBackToTheDefaultFace) {
  layout::ImageBox item;
  item.w = 160;
  Canvas fallback(200, 50), serif_named(200, 50);
  snapshot::draw_barcode(fallback, test_fonts(false), "SERIF", item, 1.0f, 0, 0, 50);
  snapshot::fontset::FontSet named;
  named.insert("consolas", false, false, test_fonts(false).select("times new roman", false, false));
  named.insert("times new roman", false, false, test_fonts(false).select("times new roman", false, false));
  snapshot::draw_barcode(serif_named, named, "SERIF", item, 1.0f, 0, 0, 50);
  EXPECT_TRUE(std::equal(fallback.pixels().begin(), fallback.pixels().end(), serif_named.pixels().begin()));
  const auto rows = fallback.pixels().subspan(std::size_t{200} * 3 * 32);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](std::uint8_t v) { return v < 128; }));
}

// A caption wider than the bars overhangs equally on both sides, and what
// falls outside the canvas is dropped.
TEST(Barcode, WideCaptionOverhangsEvenly) {
  layout::ImageBox item;
  item.x = 200, item.w = 10;
  Canvas canvas(400, 50);
  snapshot::draw_barcode(canvas, test_fonts(), "OVERHANG", item, 1.0f, 0, 0, 50);
  std::int64_t left = 400, right = -1;
  for (std::uint32_t y = 32; y < 50; ++y)
    for (std::uint32_t x = 0; x < 400; ++x)
      if (canvas.at(x, y).r < 200) left = std::min<std::int64_t>(left, x), right = std::max<std::int64_t>(right, x);
  ASSERT_LT(left, 195);
  EXPECT_NEAR((left + right + 1) / 2.0, 205.0, 2.0);

  Canvas narrow(20, 50);
  item.x = 0;
  snapshot::draw_barcode(narrow, test_fonts(), "OVERHANG", item, 1.0f, 0, 0, 50);
  EXPECT_TRUE(std::any_of(narrow.pixels().begin(), narrow.pixels().end(), [](std::uint8_t v) { return v < 128; }));
}

}  // namespace
