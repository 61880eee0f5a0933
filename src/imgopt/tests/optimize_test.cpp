// One picture at a time: what it becomes (by magic bytes and decoded size,
// read by identify), when it stays, and how close the downscaled pixels are
// to ImageMagick's area average of the same decoded picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imgopt/imgopt.h"
#include "imgopt/picture.h"
#include "optimize_core.h"
#include "support.h"

namespace imgopt_test {
namespace {

using namespace tavrin_app::imgopt;

// Test files shared by several tests, made once. The large photograph is
// about as noisy as a camera's: 5.5 MB for 12 megapixels.
const Bytes& photo_jpeg_4000() {
  static const Bytes file = magick_write(photo(4000, 3000, 12), "photo-4000.jpg", "-quality 92");
  return file;
}
const Bytes& photo_png_1000() {
  static const Bytes file = magick_write(photo(1000, 750, 30), "photo-1000.png");
  return file;
}

// The format, width and height of a file, as ImageMagick reads it.
std::string shape_of(const Bytes& file) { return identify(file).value_or("unreadable"); }
std::string shape_of(const std::string& base64) { return shape_of(base64_decode(base64)); }

TEST(Inserted, LargePhotographIsShown500PointsWideAndStoredAt300Dpi) {
  const Bytes& jpeg = photo_jpeg_4000();
  ASSERT_FALSE(jpeg.empty());
  const auto image = optimize_image_bytes(jpeg, 500.0f);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->w_pt, 500.0f);
  EXPECT_EQ(image->h_pt, 375.0f);
  // round(500 / 72 × 300) = 2 083 pixels; 3 000 × 2 083 / 4 000 = 1 562.
  EXPECT_EQ(shape_of(image->data_base64), "JPEG 2083 1562");
  EXPECT_LT(image->data_base64.size(), b64(jpeg).size());
}

TEST(Inserted, SmallPictureKeepsItsNaturalSize) {
  const Bytes png = magick_write(photo(400, 300), "photo-400.png");
  const auto image = optimize_image_bytes(png, 500.0f);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->w_pt, 300.0f);
  EXPECT_EQ(image->h_pt, 225.0f);
  EXPECT_EQ(shape_of(image->data_base64), "JPEG 400 300");

  // 667 pixels (500.25 pt) is shown 500 pt wide but not downscaled.
  const Bytes wider = magick_write(diagram(667, 100), "diagram-667.png");
  const auto shown = optimize_image_bytes(wider, 500.0f);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->w_pt, 500.0f);
  EXPECT_EQ(shape_of(shown->data_base64), "PNG 667 100");
}

TEST(Inserted, KeepsTheFileWhenReencodingIsNotShorter) {
  // Tiny files: our PNG or JPEG would be longer, so the bytes stay as they
  // came, in their own format.
  const struct {
    const char* name;
    Picture picture;
  } cases[] = {{"bmp3:tiny.bmp", diagram(1, 1)}, {"tiny.gif", diagram(8, 8)}};
  for (const auto& c : cases) {
    const Bytes file = magick_write(c.picture, c.name);
    const auto image = optimize_image_bytes(file, 500.0f);
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(image->data_base64, b64(file)) << c.name;
    EXPECT_EQ(image->w_pt, c.picture.width * 0.75f);
  }
  // A large bitmap is always worth re-encoding.
  const Bytes bmp = magick_write(diagram(300, 200), "diagram.bmp");
  EXPECT_EQ(shape_of(optimize_image_bytes(bmp, 500.0f)->data_base64), "PNG 300 200");
}

TEST(Inserted, NoPictureGivesNothing) {
  const Bytes text = {'%', 'P', 'D', 'F', '-', '1', '.', '4'};
  EXPECT_FALSE(optimize_image_bytes(text, 500.0f).has_value());
  Bytes cut = photo_png_1000();
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(optimize_image_bytes(cut, 500.0f).has_value());
}

struct Stored {
  const char* name;
  std::string file_name;
  std::function<Bytes()> make;
  float width_pt;
  const char* becomes;  // identify's "FORMAT WIDTH HEIGHT", or null: stays
};

class StoredPicture : public ::testing::TestWithParam<Stored> {};

TEST_P(StoredPicture, BecomesWhatItsContentAsks) {
  const Stored& c = GetParam();
  const Bytes file = c.make();
  ASSERT_FALSE(file.empty());
  const std::string text = b64(file);
  ASSERT_GE(text.size(), 40000u) << c.name;
  const auto out = optimize_image_base64(text, c.width_pt);
  if (c.becomes == nullptr) {
    EXPECT_FALSE(out.has_value()) << c.name;
    return;
  }
  ASSERT_TRUE(out.has_value()) << c.name;
  EXPECT_EQ(shape_of(*out), c.becomes) << c.name;
  EXPECT_LT(out->size(), text.size());
  const Bytes stored = base64_decode(*out);
  if (std::string(c.becomes).starts_with("PNG")) {
    EXPECT_TRUE(pngcheck(stored)) << c.name;
  }
}

const float kNaN = std::nanf("");

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredPicture,
    ::testing::Values(
        // round(200 / 72 × 300) = 833 pixels.
        Stored{"photo PNG at 200 pt", "", [] { return photo_png_1000(); }, 200.0f, "JPEG 833 625"},
        Stored{"photo PNG, width unknown", "", [] { return photo_png_1000(); }, 0.0f, "JPEG 1000 750"},
        Stored{"photo PNG at 1 pt (unknown)", "", [] { return photo_png_1000(); }, 1.0f, "JPEG 1000 750"},
        Stored{"photo JPEG at 200 pt", "", [] { return photo_jpeg_4000(); }, 200.0f, "JPEG 833 625"},
        Stored{"photo JPEG at 453 pt", "", [] { return photo_jpeg_4000(); }, 453.0f, "JPEG 1888 1416"},
        Stored{"photo JPEG at its own width", "", [] { return photo_jpeg_4000(); }, 960.0f, nullptr},
        Stored{"photo JPEG wider than itself", "", [] { return photo_jpeg_4000(); }, 2000.0f, nullptr},
        Stored{"photo JPEG, width unknown", "", [] { return photo_jpeg_4000(); }, 0.0f, nullptr},
        Stored{"photo JPEG, width NaN", "", [] { return photo_jpeg_4000(); }, kNaN, nullptr},
        Stored{"photo 3000 PNG at 453 pt", "",
               [] { return magick_write(photo(3000, 2000, 30), "photo-3000.png"); }, 453.0f, "JPEG 1888 1259"},
        Stored{"photo 3000 JPEG at 453 pt", "",
               [] { return magick_write(photo(3000, 2000, 30), "photo-3000.jpg"); }, 453.0f, "JPEG 1888 1259"},
        Stored{"diagram as bitmap", "", [] { return magick_write(diagram(2000, 1500), "diagram-2000.bmp"); }, 200.0f,
               "PNG 833 625"},
        Stored{"photo with one alpha-254 pixel", "",
               [] { return magick_write(with_translucent_pixel(photo(1000, 750, 30)), "png32:alpha254.png"); },
               200.0f, "PNG 833 625"},
        Stored{"16-bit photo", "",
               [] { return magick(
                        "photo16.png", "-size 600x400 plasma:red-blue -depth 16 -define png:bit-depth=16"); },
               100.0f, "JPEG 417 278"},
        Stored{"TIFF photo", "", [] { return magick_write(photo(900, 600, 30), "photo.tif"); }, 200.0f,
               "JPEG 833 555"},
        Stored{"GIF diagram", "", [] { return gif_of(diagram(2400, 1800, 120)); }, 200.0f,
               "PNG 833 625"}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(StoredPicture, ShortTextsAreLeftAlone) {
  // 30 000 characters of a bitmap that would shrink a hundredfold.
  const Bytes bmp = magick_write(diagram(100, 74), "bmp3:short.bmp");
  const std::string text = b64(bmp);
  ASSERT_LT(text.size(), 40000u);
  ASSERT_GT(text.size(), 29000u);
  EXPECT_FALSE(optimize_image_base64(text, 50.0f).has_value());
  EXPECT_FALSE(optimize_image_base64(std::string(50000, 'A'), 50.0f).has_value());  // no picture
}

TEST(StoredPicture, OrientedJpegKeepsItsTagOrStays) {
  // A photograph turned by its EXIF tag stays turned when re-encoded.
  const Bytes turned = magick_write(photo(1600, 1200, 30), "turned.jpg", "-quality 95");
  Bytes tagged = turned;
  {
    const auto ours = encode_jpeg(*decode_picture(turned), 95, 6);
    ASSERT_TRUE(ours.has_value());
    tagged = *ours;
  }
  ASSERT_EQ(jpeg_exif_orientation(tagged), 6);
  const auto out = optimize_image_base64(b64(tagged), 200.0f);
  ASSERT_TRUE(out.has_value());
  const Bytes stored = base64_decode(*out);
  EXPECT_EQ(shape_of(stored), "JPEG 833 625");
  EXPECT_EQ(jpeg_exif_orientation(stored), 6);

  // A diagram would become PNG, which cannot carry the tag: it stays.
  const auto diagram_jpeg = encode_jpeg(diagram(1600, 1200), 95, 6);
  ASSERT_TRUE(diagram_jpeg.has_value());
  ASSERT_FALSE(is_photo_like(*decode_picture(*diagram_jpeg)));
  EXPECT_FALSE(optimize_image_base64(b64(*diagram_jpeg), 200.0f).has_value());
  const auto inserted = optimize_image_bytes(*diagram_jpeg, 500.0f);
  ASSERT_TRUE(inserted.has_value());
  EXPECT_EQ(inserted->data_base64, b64(*diagram_jpeg));
}

// The downscaled pixels, before encoding, against `convert -scale` of our
// full-size decoding of the same file.
double downscale_psnr(const Bytes& file, float width_pt) {
  Picture seen;
  const detail::DownscaleObserver observer = [&](const Picture& p) { seen = p; };
  const auto out = detail::reencode_for_display(file, width_pt, std::nullopt, &observer);
  EXPECT_TRUE(out.has_value());
  EXPECT_GT(seen.width, 0u);
  const auto full = decode_picture(file);
  EXPECT_TRUE(full.ok());
  if (!full.ok() || seen.width == 0) return 0.0;
  const Bytes theirs = magick_scale(to_rgb8(*full), full->width, full->height, seen.width, seen.height);
  return psnr(to_rgb8(seen), theirs);
}

TEST(Quality, DownscaleAgainstImageMagicksAreaAverage) {
  // Full decodes.
  EXPECT_GE(downscale_psnr(photo_png_1000(), 200.0f), 40.0);
  EXPECT_GE(downscale_psnr(magick_write(photo(1300, 900, 30), "photo-1300.jpg"), 200.0f), 40.0);
  // JPEG decoded at 1/2 (4 000 → 2 000 → 1 888) and at 1/4 (→ 1 000 → 833).
  EXPECT_GE(downscale_psnr(photo_jpeg_4000(), 453.0f), 38.0);
  EXPECT_GE(downscale_psnr(photo_jpeg_4000(), 200.0f), 38.0);
  const auto half = decode_picture(photo_jpeg_4000(), {.min_width = 1888});
  ASSERT_TRUE(half.ok());
  EXPECT_EQ(half->scale_denom, 2);
  EXPECT_EQ(half->width, 2000u);
}

TEST(Quality, NarrowJpegDecodedSmallKeepsItsRows) {
  // 9 × 1 000 shown 1.2 pt wide: 5 pixels, 556 rows. Decoded at 1/2 it
  // would be 5 × 500, too few rows: it is decoded whole instead.
  const Bytes strip = magick_write(photo(9, 1000, 60), "strip.jpg", "-quality 100");
  Picture seen;
  const detail::DownscaleObserver observer = [&](const Picture& p) { seen = p; };
  (void)detail::reencode_for_display(strip, 1.2f, std::nullopt, &observer);
  EXPECT_EQ(seen.width, 5u);
  EXPECT_EQ(seen.height, 556u);
}

}  // namespace
}  // namespace imgopt_test
