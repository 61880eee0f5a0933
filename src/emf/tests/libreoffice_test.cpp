// Pictures made by LibreOffice Draw from .fodg sources written here: the
// helper's rendering against LibreOffice's own rendering of the same EMF,
// colours at the places the sources name, a WMF refused, and a Word package
// holding an EMF and a WMF through the importer with a session.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/base64.h"
#include "docx_import/convert.h"
#include "emf/session.h"
#include "libreoffice_pictures.h"
#include "snapshot/image_decode.h"
#include "support.h"
#include "zip/archive.h"

namespace {

namespace fs = std::filesystem;
using namespace emf_test;
using snapshot::Rgb;
using tavrin_app::EmfRasterSession;

// TearDown runs after the test body has ended and its local session is destroyed, so a child
// process still listed here has outlived its session.
class LibreOffice : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(children(), std::vector<pid_t>{}); }
};

// The frame of an EMF in millimetres.
double frame_mm(const std::vector<std::uint8_t>& emf, std::size_t low, std::size_t high) {
  // The arguments are byte offsets into the header: 24 and 32 for left and right, 28 and 36 for
  // top and bottom. Converting the first edge to double before subtracting keeps edges far apart
  // from overflowing 32 bits.
  return (static_cast<double>(i32_at(emf, high)) - i32_at(emf, low)) / 100.0;
}

// Blends a pixel with straight alpha onto white, so a fully transparent one counts as white
// whatever its colour bytes hold. Black at alpha 128 gives 255 * 127 / 255 = 127. The caller must
// keep x and y inside the image.
Rgb over_white(const snapshot::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
  auto mix = [&](std::uint8_t c) { return static_cast<std::uint8_t>((c * p[3] + 255 * (255 - p[3])) / 255); };
  return {mix(p[0]), mix(p[1]), mix(p[2])};
}

// The three shares are fractions of the picture's area, not of the page, and come from the same
// offset.
struct Agreement {
  double agree = 0;      // share of pixels both call painted or both white
  double ours = 0;       // share painted in ours
  double theirs = 0;     // share painted in LibreOffice's
};

// LibreOffice puts a picture smaller than its A4 page in the page's middle,
// at 96 dpi. Our picture is sampled down to that size and laid over the
// page's middle, a pixel or two either way, and the best fit counts.
Agreement compare(const snapshot::Canvas& ours, const snapshot::RgbaImage& page, double w_mm, double h_mm) {
  // At 96 dpi, 140 mm become 529.1 and so 529 pixels.
  const int w = static_cast<int>(std::lround(w_mm / 25.4 * 96)), h = static_cast<int>(std::lround(h_mm / 25.4 * 96));
  // The casts to int let the margin go negative when the page is smaller than the picture;
  // unsigned values would wrap.
  const int x0 = (static_cast<int>(page.width) - w) / 2, y0 = (static_cast<int>(page.height) - h) / 2;
  Agreement best;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      long same = 0, mine = 0, theirs = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          // Adding 0.5 samples at the pixel's centre. From 1102 pixels down to 529, x = 0 reads
          // column 1 and x = 528 reads column 1100.
          const auto sx = static_cast<std::uint32_t>((x + 0.5) * ours.width() / w);
          const auto sy = static_cast<std::uint32_t>((y + 0.5) * ours.height() / h);
          const bool a = painted(ours.at(std::min(sx, ours.width() - 1), std::min(sy, ours.height() - 1)));
          // A position shifted off the page reads the nearest edge pixel instead of memory outside
          // the image.
          const int px = std::clamp(x0 + dx + x, 0, static_cast<int>(page.width) - 1);
          const int py = std::clamp(y0 + dy + y, 0, static_cast<int>(page.height) - 1);
          const bool b = painted(over_white(page, px, py));
          same += a == b;
          mine += a;
          theirs += b;
        }
      }
      const double total = double(w) * h;
      // Only a strictly better fit replaces the best one, so the first of equal offsets is kept.
      // With an area of zero the division gives no number, the comparison is false and the shares
      // stay 0.
      if (same / total > best.agree) best = {same / total, mine / total, theirs / total};
    }
  }
  return best;
}

// One session renders the pictures in turn, and its counters are read after the last one, so they
// show that a single helper served them all without a failure.
TEST_F(LibreOffice, PicturesAgreeWithLibreOfficesOwnRendering) {
  EmfRasterSession session(options(helper()));
  for (const char* name : kLibreOfficePictures) {
    SCOPED_TRACE(name);
    const auto emf = read_bytes(libreoffice_pictures() / (std::string(name) + ".emf"));
    const auto theirs = snapshot::decode_png_bytes(read_bytes(libreoffice_pictures() / (std::string(name) + ".png")));
    ASSERT_TRUE(theirs.ok()) << theirs.error();
    const auto ours = session.render(emf);
    ASSERT_TRUE(ours);
    EXPECT_EQ(tavrin_app::FrameSize(ours->width(), ours->height()), tavrin_app::emf_frame_size(emf));
    const Agreement a = compare(*ours, *theirs, frame_mm(emf, 24, 32), frame_mm(emf, 28, 36));
    std::printf("%-7s agreement %.2f %%, painted %.2f %% here, %.2f %% in LibreOffice\n", name, 100 * a.agree,
                100 * a.ours, 100 * a.theirs);
    EXPECT_GE(a.agree, 0.97);
    // A blank picture agrees with a mostly white one: the painted shares
    // must match too.
    EXPECT_GT(a.theirs, 0.02);
    // The tolerance is relative: if LibreOffice paints 20 % of the picture, ours may paint 15 to
    // 25 %.
    EXPECT_NEAR(a.ours, a.theirs, 0.25 * a.theirs);
  }
  EXPECT_EQ(session.failures(), 0u);
  EXPECT_EQ(session.helpers_started(), 1u);
}

TEST_F(LibreOffice, ShapesLandWhereTheSourceDrewThem) {
  EmfRasterSession session(options(helper()));
  const auto emf = read_bytes(libreoffice_pictures() / "shapes.emf");
  const auto canvas = session.render(emf);
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->width(), 1102u);  // 14 cm at 200 dpi
  EXPECT_EQ(canvas->height(), 709u);  // 9 cm
  const double w = frame_mm(emf, 24, 32), h = frame_mm(emf, 28, 36);
  // The points come in close pairs around edges: x = 2.1 is inside the rectangle that starts at 2,
  // and x = 1.9 is outside. (8.2, 3.2) lies in the disc's bounding box but 1.84 cm from its
  // centre, beyond the radius of 1.5. (7, 7.3) is clear of the line, which reaches only 0.1 cm
  // either side of y = 7.
  struct Point {
    double x, y;  // cm
    Rgb colour;
  } points[] = {
      {4, 3.5, {255, 0, 0}}, {2.1, 2.1, {255, 0, 0}}, {5.9, 4.9, {255, 0, 0}}, {9.5, 4.5, {0, 0, 255}},
      {7, 7, {0, 160, 0}},   {12.5, 1.5, {255, 153, 0}}, {1.9, 3.5, {255, 255, 255}}, {6.1, 3.5, {255, 255, 255}},
      {1, 1, {255, 255, 255}}, {7, 2, {255, 255, 255}}, {7, 7.3, {255, 255, 255}}, {12, 8.5, {255, 255, 255}},
      {8.2, 3.2, {255, 255, 255}}, {13.9, 8.9, {255, 255, 255}},
  };
  for (const Point& p : points) {
    const Rgb got = at_mm(*canvas, p.x * 10, p.y * 10, w, h);
    EXPECT_TRUE(near(got, p.colour, 12)) << "at (" << p.x << ", " << p.y << ") cm: " << int(got.r) << ","
                                         << int(got.g) << "," << int(got.b);
  }
}

TEST_F(LibreOffice, AGradientRunsFromTopToBottom) {
  EmfRasterSession session(options(helper()));
  const auto canvas = session.render(read_bytes(libreoffice_pictures() / "gradient.emf"));
  ASSERT_TRUE(canvas);
  // 6 cm at 200 dpi are 472.4 pixels and 4 cm are 315.0.
  EXPECT_EQ(canvas->width(), 472u);
  EXPECT_EQ(canvas->height(), 315u);
  // Each row is one colour; down the rows red and green fall, blue rises.
  Rgb previous = canvas->at(canvas->width() / 2, 2);
  EXPECT_TRUE(near(previous, {255, 255, 0}, 40)) << int(previous.r) << "," << int(previous.g) << "," << int(previous.b);
  // Rows 2, 22 and so on up to 302 are sampled, away from the picture's borders. Equal neighbours
  // are allowed, since a gradient may be drawn in steps and the first row is compared with itself.
  for (std::uint32_t y = 2; y + 2 < canvas->height(); y += 20) {
    const Rgb left = canvas->at(3, y), middle = canvas->at(canvas->width() / 2, y), right = canvas->at(canvas->width() - 4, y);
    EXPECT_TRUE(near(left, middle, 2) && near(middle, right, 2)) << "row " << y;
    EXPECT_LE(middle.r, previous.r) << "row " << y;
    EXPECT_GE(middle.b, previous.b) << "row " << y;
    previous = middle;
  }
  // After the loop this is row 302 of 315, close enough to the bottom to be nearly the end colour.
  EXPECT_TRUE(near(previous, {0, 0, 160}, 40)) << int(previous.r) << "," << int(previous.g) << "," << int(previous.b);
}

TEST_F(LibreOffice, AWmfIsRefusedWithoutStartingTheHelper) {
  const auto wmf = read_bytes(libreoffice_pictures() / "shapes.wmf");
  // A file this long can't be refused for being too short, so the refusal below rests on its
  // content.
  ASSERT_GT(wmf.size(), 200u);
  EXPECT_EQ(tavrin_app::emf_frame_size(wmf), std::nullopt);
  EmfRasterSession session(options(helper()));
  EXPECT_EQ(session.to_png(wmf), std::nullopt);
  EXPECT_EQ(session.helpers_started(), 0u);
}

// The id must match a relationship of the package. The extent is in EMU, 360000 to the centimetre,
// so the picture is shown 5 cm wide.
std::string drawing(const char* id) {
  return std::string(R"(<w:r><w:drawing><wp:inline><wp:extent cx="1800000" cy="1150000"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=")") +
         id + R"("/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
}

TEST_F(LibreOffice, AWordPackageWithAnEmfAndAWmf) {
  const auto emf = read_bytes(libreoffice_pictures() / "shapes.emf");
  const auto wmf = read_bytes(libreoffice_pictures() / "shapes.wmf");
  const std::string document =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body><w:p><w:r><w:t>Önce</w:t></w:r>)" +
      drawing("rEmf") + drawing("rWmf") + R"(<w:r><w:t>sonra</w:t></w:r></w:p></w:body></w:document>)";
  // Targets are relative to the word folder: media/image1.emf names the entry
  // word/media/image1.emf added below.
  const std::string rels =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rEmf" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.emf"/><Relationship Id="rWmf" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image2.wmf"/></Relationships>)";
  zip::ArchiveWriter writer;
  // A failed assertion inside the lambda leaves only the lambda, and the test goes on to the next
  // entry.
  auto add = [&](const char* name, std::span<const std::uint8_t> data) { ASSERT_TRUE(writer.add(name, data).ok()); };
  add("word/document.xml", std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
  add("word/_rels/document.xml.rels", std::span(reinterpret_cast<const std::uint8_t*>(rels.data()), rels.size()));
  add("word/media/image1.emf", emf);
  add("word/media/image2.wmf", wmf);
  auto docx = writer.finish();
  ASSERT_TRUE(docx.ok());

  EmfRasterSession session(options(helper()));
  // The importer is given a pointer to this object, so it and the session it came from have to
  // live through the conversion.
  const docx_import::MetafileRasterizer rasterizer = session.rasterizer();
  const auto converted = docx_import::convert(*docx, &rasterizer);
  ASSERT_TRUE(converted.ok()) << converted.error().display();
  EXPECT_EQ(converted->stats.vectors_converted, 1u);
  EXPECT_EQ(converted->stats.images, 1u);
  // The skipped picture is reported by its relationship id and by the target as written in the
  // relationships, without the word folder.
  EXPECT_EQ(converted->stats.skipped_vectors,
            (std::vector<docx_import::SkippedPicture>{{"rWmf", "media/image2.wmf"}}));
  EXPECT_EQ(session.helpers_started(), 1u);

  const udf_model::Paragraph* p = converted->document.elements.at(0).paragraph();
  ASSERT_NE(p, nullptr);
  const udf_model::Inline::Element* image = nullptr;
  // Inlines that hold no element are passed over. One image was counted above, so the element kept
  // is the converted EMF.
  for (const auto& in : p->inlines) {
    if (in.element() != nullptr) image = in.element();
  }
  ASSERT_NE(image, nullptr);
  const auto png = base::base64_decode(image->attrs.at("imageData"));
  EXPECT_EQ(png_size(png), tavrin_app::emf_frame_size(emf));
  const auto decoded = snapshot::decode_png_bytes(png);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // The width follows the metafile's own 14 cm frame at 200 dpi, not the 5 cm at which the
  // document shows the picture.
  EXPECT_EQ(decoded->width, 1102u);
}

}  // namespace
