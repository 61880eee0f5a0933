// Image objects, each drawn on a page of its own and read back with
// poppler's pdfimages: the object's size, colour space, encoding and soft
// mask, and its pixels, which equal the input when kept losslessly and come
// within a PSNR bound of ImageMagick's Catmull-Rom resize when stored as
// JPEG.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"
#include "udf_pdf/image_xobject.h"

namespace {

using udf_pdf::export_::ImageObjects;
using udf_pdf::export_::ImageTarget;
using udf_pdf::export_::write_image_xobject;

// JPEG at quality 85 of these pictures stays above this, against the
// picture it was made from (resized by ImageMagick where it was shrunk).
constexpr double kJpegPsnrDb = 30.0;

// A smooth picture with a little noise, as photographs and scans are: JPEG
// stores it in a fraction of the lossless size. `alpha` gives every pixel's
// opacity from its position.
snapshot::RgbaImage photo(std::uint32_t width, std::uint32_t height,
                          std::uint8_t (*alpha)(std::uint32_t, std::uint32_t) = nullptr) {
  snapshot::RgbaImage image{width, height, {}};
  image.pixels.reserve(std::size_t{width} * height * 4);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>(seed >> 29) - 4;
      const double fx = x * 6.0 / width;
      const double fy = y * 4.0 / height;
      const auto channel = [&](double v) { return static_cast<std::uint8_t>(std::clamp(v + n, 0.0, 255.0)); };
      image.pixels.push_back(channel(128 + 90 * std::sin(fx) * std::cos(fy)));
      image.pixels.push_back(channel(128 + 80 * std::cos(fx + fy)));
      image.pixels.push_back(channel(60 + 40 * fy + 10 * fx));
      image.pixels.push_back(alpha ? alpha(x, y) : 255);
    }
  }
  return image;
}

snapshot::RgbaImage flat(std::uint32_t width, std::uint32_t height) {
  snapshot::RgbaImage image{width, height, {}};
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) image.pixels.insert(image.pixels.end(), {30, 90, 160, 255});
  return image;
}

snapshot::RgbaImage grey(std::uint32_t width, std::uint32_t height) {
  snapshot::RgbaImage image = photo(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i + 1] = image.pixels[i + 2] = image.pixels[i];
  return image;
}

snapshot::RgbaImage noise(std::uint32_t width, std::uint32_t height) {
  snapshot::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::uint32_t seed = 99;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    image.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(seed >> 24);
  }
  return image;
}

pdftest::Samples colour_plane(const snapshot::RgbaImage& image) {
  pdftest::Samples out{image.width, image.height, 3, {}};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    out.bytes.insert(out.bytes.end(), image.pixels.begin() + std::ptrdiff_t(i), image.pixels.begin() + std::ptrdiff_t(i + 3));
  }
  return out;
}

pdftest::Samples alpha_plane(const snapshot::RgbaImage& image) {
  pdftest::Samples out{image.width, image.height, 1, {}};
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) out.bytes.push_back(image.pixels[i]);
  return out;
}

// ImageMagick's Catmull-Rom resize of the samples, as an independent
// reference for the shrunk pictures.
pdftest::Samples magick_resize(const pdftest::Samples& samples, std::uint32_t width, std::uint32_t height,
                               const std::string& name) {
  const auto in = pdftest::output_dir() / (name + "-reference-in.png");
  const auto out = pdftest::output_dir() / (name + "-reference.png");
  EXPECT_TRUE(pdftest::write_png(in, samples));
  const std::string command = "convert '" + in.string() + "' -filter Catrom -resize " + std::to_string(width) + "x" +
                              std::to_string(height) + "! '" + out.string() + "'";
  EXPECT_EQ(pdftest::run(command, true).status, 0) << command;
  return pdftest::read_png(out).value_or(pdftest::Samples{});
}

// One line of `pdfimages -list`.
struct Listed {
  std::string type;  // image or smask
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string color;
  std::string enc;
  int object = 0;
};

std::vector<Listed> pdfimages_list(const std::filesystem::path& pdf) {
  const pdftest::Run list = pdftest::run("pdfimages -list '" + pdf.string() + "'", true);
  EXPECT_EQ(list.status, 0) << list.out;
  std::vector<Listed> out;
  std::istringstream lines(list.out);
  std::string line;
  std::getline(lines, line);  // column names
  std::getline(lines, line);  // rule
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string page, num, comp, bpc, interp;
    Listed l;
    fields >> page >> num >> l.type >> l.width >> l.height >> l.color >> comp >> bpc >> l.enc >> interp >> l.object;
    out.push_back(l);
  }
  return out;
}

struct Written {
  std::filesystem::path pdf;
  ImageObjects objects;
  std::string text;  // the file's bytes
};

// The picture as object 5 (mask 6) on a page that draws it.
Written write_page(const std::string& name, const snapshot::RgbaImage& image, std::optional<ImageTarget> target) {
  udf_pdf::VectorSink sink;
  udf_pdf::Writer pdf(sink);
  pdf.header();
  const auto objects = write_image_xobject(pdf, pdftest::kFirstResource, image, target);
  EXPECT_TRUE(objects) << objects.error();
  udf_pdf::Content content;
  content.op("q").number(500).number(0).number(0).number(300).number(40).number(400).op("cm");
  content.name("Im0").op("Do").op("Q");
  const auto bytes = pdftest::finish_one_page(sink, pdf, {}, {{"Im0", {pdftest::kFirstResource}}}, content);
  return {pdftest::save(name + ".pdf", bytes), objects ? *objects : ImageObjects{}, std::string(bytes.begin(), bytes.end())};
}

std::uint8_t one_below_opaque(std::uint32_t x, std::uint32_t y) { return x == 5 && y == 7 ? 254 : 255; }
std::uint8_t fading(std::uint32_t x, std::uint32_t) { return static_cast<std::uint8_t>(255 - x % 256); }

struct Case {
  std::string name;
  snapshot::RgbaImage image;
  std::optional<ImageTarget> target;
  std::string enc;  // "image" (kept losslessly) or "jpeg"
  std::uint32_t width;
  std::uint32_t height;
  bool smask;
};

std::vector<Case> cases() {
  return {
      {"opaque", photo(64, 48), std::nullopt, "image", 64, 48, false},
      {"one-pixel-alpha-254", photo(64, 48, one_below_opaque), std::nullopt, "image", 64, 48, true},
      {"grey-stays-rgb", grey(64, 64), std::nullopt, "image", 64, 64, false},
      {"noise-unfiltered", noise(64, 48), std::nullopt, "image", 64, 48, false},
      // 1000 > floor(500 × 1.3) = 650: shrunk to the target, JPEG shorter.
      {"1000x300-to-500x150", photo(1000, 300), ImageTarget{500, 150}, "jpeg", 500, 150, false},
      // The same reduction of a flat picture: its JPEG is longer than the
      // lossless data, so the whole picture is kept.
      {"flat-1000x300-stays", flat(1000, 300), ImageTarget{500, 150}, "image", 1000, 300, false},
      // 640 <= 650 and 320 <= 325: only re-encoded.
      {"640x320-with-500x250", photo(640, 320), ImageTarget{500, 250}, "jpeg", 640, 320, false},
      // 160,000 pixels: never reduced.
      {"400x400-never", photo(400, 400), ImageTarget{100, 100}, "image", 400, 400, false},
      // One side over the limit clamps both sides: 500 alone would not
      // exceed floor(450 × 1.3) = 585. (2000 × 1000 with 1000 × 900 is the
      // same case at four times the cost; ReducedSize has those sizes.)
      {"1000x500-with-500x450", photo(1000, 500), ImageTarget{500, 450}, "jpeg", 500, 450, false},
      // A shrunk JPEG's mask has the shrunk size.
      {"transparent-shrunk", photo(1000, 300, fading), ImageTarget{500, 150}, "jpeg", 500, 150, true},
      // Wider than JPEG allows: the encoder fails, the program goes on with
      // the lossless form.
      {"jpeg-fails-70000-wide", photo(70000, 3), ImageTarget{70000, 3}, "image", 70000, 3, false},
  };
}

TEST(ImageXObject, EdgeCasesReadBackWithPdfimages) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Written written = write_page(c.name, c.image, c.target);
    ASSERT_TRUE(pdftest::qpdf_checks(written.pdf));
    EXPECT_EQ(written.objects, (ImageObjects{5, c.smask ? 2 : 1}));

    const std::vector<Listed> listed = pdfimages_list(written.pdf);
    ASSERT_EQ(listed.size(), c.smask ? 2u : 1u);
    EXPECT_EQ(listed[0].type, "image");
    EXPECT_EQ(listed[0].enc, c.enc);
    EXPECT_EQ(listed[0].color, "rgb");
    EXPECT_EQ(listed[0].width, c.width);
    EXPECT_EQ(listed[0].height, c.height);
    EXPECT_EQ(listed[0].object, 5);
    if (c.smask) {
      EXPECT_EQ(listed[1].type, "smask");
      EXPECT_EQ(listed[1].color, "gray");
      EXPECT_EQ(listed[1].enc, "image");
      EXPECT_EQ(listed[1].width, c.width);
      EXPECT_EQ(listed[1].height, c.height);
    }

    const auto prefix = pdftest::output_dir() / c.name;
    ASSERT_EQ(pdftest::run("pdfimages -png '" + written.pdf.string() + "' '" + prefix.string() + "'", true).status, 0);
    const auto colour = pdftest::read_png(prefix.string() + "-000.png");
    ASSERT_TRUE(colour);
    ASSERT_EQ(colour->channels, 3u);
    ASSERT_EQ(colour->width, c.width);
    ASSERT_EQ(colour->height, c.height);
    const pdftest::Samples source = colour_plane(c.image);
    if (c.enc == "image") {
      EXPECT_TRUE(colour->bytes == source.bytes) << "lossless pixels differ";
    } else {
      const pdftest::Samples reference =
          c.width == c.image.width ? source : magick_resize(source, c.width, c.height, c.name);
      EXPECT_GE(pdftest::psnr(colour->bytes, reference.bytes), kJpegPsnrDb);
    }
    if (c.smask) {
      const auto mask = pdftest::read_png(prefix.string() + "-001.png");
      ASSERT_TRUE(mask);
      ASSERT_EQ(mask->channels, 1u);
      const pdftest::Samples alpha = alpha_plane(c.image);
      if (c.enc == "image") {
        EXPECT_TRUE(mask->bytes == alpha.bytes) << "lossless mask differs";
      } else {
        EXPECT_GE(pdftest::psnr(mask->bytes, magick_resize(alpha, c.width, c.height, c.name + "-mask").bytes), 40.0);
      }
    }
  }
}

TEST(ReducedSize, ShrunkOnlyPastOnePointThreeTimesTheTargetAndThenClampedOnBothSides) {
  const struct {
    std::uint32_t width, height;
    ImageTarget target;
    ImageTarget size;
  } cases[] = {
      {1000, 300, {500, 150}, {500, 150}},
      {640, 320, {500, 250}, {640, 320}},
      {650, 325, {500, 250}, {650, 325}},  // exactly 1.3 times: kept
      {651, 100, {500, 250}, {500, 100}},  // the small side is never enlarged
      {2000, 1000, {1000, 900}, {1000, 900}},
      {2000, 1000, {1000, 1200}, {1000, 1000}},
      {100, 3000, {1000, 1}, {100, 1}},
      {0xFFFFFFFFu, 0xFFFFFFFFu, {0xFFFFFFFFu, 1}, {0xFFFFFFFFu, 1}},  // no 32-bit overflow in × 13
  };
  for (const auto& c : cases) {
    const ImageTarget got = udf_pdf::export_::reduced_size(c.width, c.height, c.target);
    EXPECT_EQ(got.width, c.size.width) << c.width << "x" << c.height;
    EXPECT_EQ(got.height, c.size.height) << c.width << "x" << c.height;
  }
}

TEST(ImageXObject, DictionaryKeysInTheirOrder) {
  const Written written = write_page("keys", photo(64, 48, fading), std::nullopt);
  EXPECT_NE(written.text.find("5 0 obj\n<< /Type /XObject /Subtype /Image /Filter /FlateDecode /DecodeParms "
                              "<< /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 64 >> /Width 64 /Height 48 "
                              "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R /Length "),
            std::string::npos);
  EXPECT_NE(written.text.find("6 0 obj\n<< /Type /XObject /Subtype /Image /Filter /FlateDecode /DecodeParms "
                              "<< /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 64 >> /Width 64 /Height 48 "
                              "/ColorSpace /DeviceGray /BitsPerComponent 8 /Length "),
            std::string::npos);
  const Written plain = write_page("keys-plain", noise(64, 48), std::nullopt);
  EXPECT_NE(plain.text.find("5 0 obj\n<< /Type /XObject /Subtype /Image /Filter /FlateDecode /Width 64 /Height 48 "
                            "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Length "),
            std::string::npos);
}

TEST(ImageXObject, BrokenPicturesAreRefusedWithNothingWritten) {
  snapshot::RgbaImage short_buffer = photo(4, 4);
  short_buffer.pixels.pop_back();
  snapshot::RgbaImage long_buffer = photo(4, 4);
  long_buffer.pixels.push_back(0);
  // 2^32 - 1 squared times 4 wraps to a small number in 32 bits.
  const snapshot::RgbaImage huge{0xFFFFFFFFu, 0xFFFFFFFFu, std::vector<std::uint8_t>(16)};
  const snapshot::RgbaImage wraps{0x40000000u, 4u, std::vector<std::uint8_t>(0)};
  const snapshot::RgbaImage empty{0, 0, {}};
  for (const snapshot::RgbaImage* image :
       std::initializer_list<const snapshot::RgbaImage*>{&short_buffer, &long_buffer, &huge, &wraps, &empty}) {
    udf_pdf::VectorSink sink;
    udf_pdf::Writer pdf(sink);
    pdf.header();
    const std::uint64_t before = pdf.offset();
    const auto objects = write_image_xobject(pdf, 5, *image, ImageTarget{10, 10});
    ASSERT_FALSE(objects);
    EXPECT_EQ(objects.error().rfind("PDF resmi yazılamadı: ", 0), 0u) << objects.error();
    EXPECT_EQ(pdf.offset(), before);
    EXPECT_TRUE(pdf.ok());
  }
}

}  // namespace
