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
#include "snapshot/image_decode.h"
#include "support.h"
#include "zip/archive.h"

namespace {

namespace fs = std::filesystem;
using namespace emf_test;
using snapshot::Rgb;
using tavrin_app::EmfRasterSession;

// A Draw document of one page of w × h cm without margins, holding `shapes`
// drawn with the graphic styles `styles`, which may use the gradients and
// dashes of `named`.
std::string fodg(double w_cm, double h_cm, const std::string& styles, const std::string& shapes,
                 const std::string& named = {}) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.graphics">
 <office:styles>)" + named + R"(</office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="page"><style:page-layout-properties fo:page-width=")" +
         std::to_string(w_cm) + R"(cm" fo:page-height=")" + std::to_string(h_cm) +
         R"(cm" fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm"/></style:page-layout>
)" + styles + R"(
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="page"/></office:master-styles>
 <office:body><office:drawing><draw:page draw:name="p" draw:master-page-name="Default">
)" + shapes + R"(
 </draw:page></office:drawing></office:body>
</office:document>
)";
}

std::string fill(const char* name, const char* colour) {
  return std::string(R"(<style:style style:name=")") + name +
         R"(" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="solid" draw:fill-color=")" +
         colour + R"("/></style:style>)";
}

// 14 × 9 cm: red rectangle 2..6 × 2..5, blue disc 8..11 × 3..6, a green
// line 0.2 cm wide at y = 7 from x = 2 to 12, an orange triangle (11.5, 1),
// (13.5, 1), (12.5, 2.6).
std::string shapes_fodg() {
  return fodg(14, 9,
              fill("red", "#ff0000") + fill("blue", "#0000ff") + fill("orange", "#ff9900") +
                  R"(<style:style style:name="green" style:family="graphic"><style:graphic-properties draw:stroke="solid" svg:stroke-color="#00a000" svg:stroke-width="0.2cm" draw:fill="none"/></style:style>)",
              R"(<draw:rect draw:style-name="red" svg:x="2cm" svg:y="2cm" svg:width="4cm" svg:height="3cm"/>
  <draw:ellipse draw:style-name="blue" svg:x="8cm" svg:y="3cm" svg:width="3cm" svg:height="3cm"/>
  <draw:line draw:style-name="green" svg:x1="2cm" svg:y1="7cm" svg:x2="12cm" svg:y2="7cm"/>
  <draw:polygon draw:style-name="orange" svg:x="11.5cm" svg:y="1cm" svg:width="2cm" svg:height="1.6cm" svg:viewBox="0 0 2000 1600" draw:points="0,0 2000,0 1000,1600"/>)");
}

// 12 × 4 cm of text in two faces, sizes and colours.
std::string text_fodg() {
  return fodg(12, 4,
              R"(<style:style style:name="frame" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="none" draw:textarea-vertical-align="top" fo:padding="0cm"/></style:style>
  <style:style style:name="big" style:family="text"><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="28pt" fo:color="#000000"/></style:style>
  <style:style style:name="red" style:family="text"><style:text-properties fo:font-family="'Liberation Serif'" fo:font-size="18pt" fo:font-style="italic" fo:color="#c00000"/></style:style>)",
              R"(<draw:frame draw:style-name="frame" svg:x="0.5cm" svg:y="0.3cm" svg:width="11cm" svg:height="1.6cm"><draw:text-box><text:p><text:span text:style-name="big">Tavrin EMF resmi</text:span></text:p></draw:text-box></draw:frame>
  <draw:frame draw:style-name="frame" svg:x="0.5cm" svg:y="2.2cm" svg:width="11cm" svg:height="1.2cm"><draw:text-box><text:p><text:span text:style-name="red">Mahkeme kararı, şiddet ve ölçü</text:span></text:p></draw:text-box></draw:frame>)");
}

// 10 × 10 cm: a turned rectangle, a Bézier blob and a dashed outline.
std::string curves_fodg() {
  return fodg(10, 10,
              fill("teal", "#008080") + fill("purple", "#800080") +
                  R"(<style:style style:name="dashed" style:family="graphic"><style:graphic-properties draw:stroke="dash" draw:stroke-dash="d" svg:stroke-color="#000000" svg:stroke-width="0.1cm" draw:fill="none"/></style:style>)",
              R"~(<draw:rect draw:style-name="teal" svg:width="4cm" svg:height="1.5cm" draw:transform="rotate(0.5236) translate(1cm 4cm)"/>
  <draw:path draw:style-name="purple" svg:x="5cm" svg:y="0.5cm" svg:width="4cm" svg:height="4cm" svg:viewBox="0 0 4000 4000" svg:d="M 2000 0 C 4000 0 4000 4000 2000 4000 C 0 4000 0 0 2000 0 Z"/>
  <draw:ellipse draw:style-name="dashed" svg:x="5.5cm" svg:y="5.5cm" svg:width="4cm" svg:height="3.5cm"/>)~",
              R"(<draw:stroke-dash draw:name="d" draw:style="rect" draw:dots1="1" draw:dots1-length="0.3cm" draw:distance="0.2cm"/>)");
}

// 6 × 4 cm filled with a gradient from yellow at the top to dark blue at
// the bottom. LibreOffice draws its own EMF of it as black stripes, so it is
// checked against the source alone.
std::string gradient_fodg() {
  return fodg(6, 4,
              R"(<style:style style:name="fade" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="gradient" draw:fill-gradient-name="g"/></style:style>)",
              R"(<draw:rect draw:style-name="fade" svg:x="0cm" svg:y="0cm" svg:width="6cm" svg:height="4cm"/>)",
              R"(<draw:gradient draw:name="g" draw:style="linear" draw:start-color="#ffff00" draw:end-color="#0000a0" draw:angle="0" draw:border="0%"/>)");
}

// Compared with LibreOffice's rendering.
const char* const kPictures[] = {"shapes", "text", "curves"};

void run(const std::string& command) {
  const int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << command;
}

std::string soffice(const fs::path& dir, const std::string& profile, const std::string& to,
                    const std::string& inputs) {
  return "soffice -env:UserInstallation=file://" + (dir / profile).string() +
         " --headless --norestore --convert-to " + to + " --outdir " + dir.string() + " " + inputs + " >>" +
         (dir / "soffice.log").string() + " 2>&1";
}

// The EMF and WMF pictures and LibreOffice's PNG of each EMF. LibreOffice
// starts slowly: the pictures are made in three calls, the first two at once.
const fs::path& made() {
  static const fs::path dir = [] {
    const fs::path d = scratch() / "libreoffice";
    fs::create_directories(d);
    std::ofstream(d / "shapes.fodg") << shapes_fodg();
    std::ofstream(d / "text.fodg") << text_fodg();
    std::ofstream(d / "curves.fodg") << curves_fodg();
    std::ofstream(d / "gradient.fodg") << gradient_fodg();
    std::string sources = " " + (d / "gradient.fodg").string(), emfs;
    for (const char* name : kPictures) {
      sources += " " + (d / name).string() + ".fodg";
      emfs += " " + (d / name).string() + ".emf";
    }
    run("(" + soffice(d, "p1", "emf", sources) + " & " + soffice(d, "p2", "wmf", (d / "shapes.fodg").string()) +
        " & wait)");
    run(soffice(d, "p1", "png", emfs));
    return d;
  }();
  return dir;
}

class LibreOffice : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(children(), std::vector<pid_t>{}); }
};

// The frame of an EMF in millimetres.
double frame_mm(const std::vector<std::uint8_t>& emf, std::size_t low, std::size_t high) {
  return (static_cast<double>(i32_at(emf, high)) - i32_at(emf, low)) / 100.0;
}

Rgb over_white(const snapshot::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
  auto mix = [&](std::uint8_t c) { return static_cast<std::uint8_t>((c * p[3] + 255 * (255 - p[3])) / 255); };
  return {mix(p[0]), mix(p[1]), mix(p[2])};
}

struct Agreement {
  double agree = 0;      // share of pixels both call painted or both white
  double ours = 0;       // share painted in ours
  double theirs = 0;     // share painted in LibreOffice's
};

// LibreOffice puts a picture smaller than its A4 page in the page's middle,
// at 96 dpi. Our picture is sampled down to that size and laid over the
// page's middle, a pixel or two either way, and the best fit counts.
Agreement compare(const snapshot::Canvas& ours, const snapshot::RgbaImage& page, double w_mm, double h_mm) {
  const int w = static_cast<int>(std::lround(w_mm / 25.4 * 96)), h = static_cast<int>(std::lround(h_mm / 25.4 * 96));
  const int x0 = (static_cast<int>(page.width) - w) / 2, y0 = (static_cast<int>(page.height) - h) / 2;
  Agreement best;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      long same = 0, mine = 0, theirs = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const auto sx = static_cast<std::uint32_t>((x + 0.5) * ours.width() / w);
          const auto sy = static_cast<std::uint32_t>((y + 0.5) * ours.height() / h);
          const bool a = painted(ours.at(std::min(sx, ours.width() - 1), std::min(sy, ours.height() - 1)));
          const int px = std::clamp(x0 + dx + x, 0, static_cast<int>(page.width) - 1);
          const int py = std::clamp(y0 + dy + y, 0, static_cast<int>(page.height) - 1);
          const bool b = painted(over_white(page, px, py));
          same += a == b;
          mine += a;
          theirs += b;
        }
      }
      const double total = double(w) * h;
      if (same / total > best.agree) best = {same / total, mine / total, theirs / total};
    }
  }
  return best;
}

TEST_F(LibreOffice, PicturesAgreeWithLibreOfficesOwnRendering) {
  EmfRasterSession session(options(helper()));
  for (const char* name : kPictures) {
    SCOPED_TRACE(name);
    const auto emf = read_bytes(made() / (std::string(name) + ".emf"));
    const auto theirs = snapshot::decode_png_bytes(read_bytes(made() / (std::string(name) + ".png")));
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
    EXPECT_NEAR(a.ours, a.theirs, 0.25 * a.theirs);
  }
  EXPECT_EQ(session.failures(), 0u);
  EXPECT_EQ(session.helpers_started(), 1u);
}

TEST_F(LibreOffice, ShapesLandWhereTheSourceDrewThem) {
  EmfRasterSession session(options(helper()));
  const auto emf = read_bytes(made() / "shapes.emf");
  const auto canvas = session.render(emf);
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->width(), 1102u);  // 14 cm at 200 dpi
  EXPECT_EQ(canvas->height(), 709u);  // 9 cm
  const double w = frame_mm(emf, 24, 32), h = frame_mm(emf, 28, 36);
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
  const auto canvas = session.render(read_bytes(made() / "gradient.emf"));
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->width(), 472u);
  EXPECT_EQ(canvas->height(), 315u);
  // Each row is one colour; down the rows red and green fall, blue rises.
  Rgb previous = canvas->at(canvas->width() / 2, 2);
  EXPECT_TRUE(near(previous, {255, 255, 0}, 40)) << int(previous.r) << "," << int(previous.g) << "," << int(previous.b);
  for (std::uint32_t y = 2; y + 2 < canvas->height(); y += 20) {
    const Rgb left = canvas->at(3, y), middle = canvas->at(canvas->width() / 2, y), right = canvas->at(canvas->width() - 4, y);
    EXPECT_TRUE(near(left, middle, 2) && near(middle, right, 2)) << "row " << y;
    EXPECT_LE(middle.r, previous.r) << "row " << y;
    EXPECT_GE(middle.b, previous.b) << "row " << y;
    previous = middle;
  }
  EXPECT_TRUE(near(previous, {0, 0, 160}, 40)) << int(previous.r) << "," << int(previous.g) << "," << int(previous.b);
}

TEST_F(LibreOffice, AWmfIsRefusedWithoutStartingTheHelper) {
  const auto wmf = read_bytes(made() / "shapes.wmf");
  ASSERT_GT(wmf.size(), 200u);
  EXPECT_EQ(tavrin_app::emf_frame_size(wmf), std::nullopt);
  EmfRasterSession session(options(helper()));
  EXPECT_EQ(session.to_png(wmf), std::nullopt);
  EXPECT_EQ(session.helpers_started(), 0u);
}

std::string drawing(const char* id) {
  return std::string(R"(<w:r><w:drawing><wp:inline><wp:extent cx="1800000" cy="1150000"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=")") +
         id + R"("/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
}

TEST_F(LibreOffice, AWordPackageWithAnEmfAndAWmf) {
  const auto emf = read_bytes(made() / "shapes.emf");
  const auto wmf = read_bytes(made() / "shapes.wmf");
  const std::string document =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body><w:p><w:r><w:t>Önce</w:t></w:r>)" +
      drawing("rEmf") + drawing("rWmf") + R"(<w:r><w:t>sonra</w:t></w:r></w:p></w:body></w:document>)";
  const std::string rels =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rEmf" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.emf"/><Relationship Id="rWmf" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image2.wmf"/></Relationships>)";
  zip::ArchiveWriter writer;
  auto add = [&](const char* name, std::span<const std::uint8_t> data) { ASSERT_TRUE(writer.add(name, data).ok()); };
  add("word/document.xml", std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
  add("word/_rels/document.xml.rels", std::span(reinterpret_cast<const std::uint8_t*>(rels.data()), rels.size()));
  add("word/media/image1.emf", emf);
  add("word/media/image2.wmf", wmf);
  auto docx = writer.finish();
  ASSERT_TRUE(docx.ok());

  EmfRasterSession session(options(helper()));
  const docx_import::MetafileRasterizer rasterizer = session.rasterizer();
  const auto converted = docx_import::convert(*docx, &rasterizer);
  ASSERT_TRUE(converted.ok()) << converted.error().display();
  EXPECT_EQ(converted->stats.vectors_converted, 1u);
  EXPECT_EQ(converted->stats.images, 1u);
  EXPECT_EQ(converted->stats.skipped_vectors,
            (std::vector<docx_import::SkippedPicture>{{"rWmf", "media/image2.wmf"}}));
  EXPECT_EQ(session.helpers_started(), 1u);

  const udf_model::Paragraph* p = converted->document.elements.at(0).paragraph();
  ASSERT_NE(p, nullptr);
  const udf_model::Inline::Element* image = nullptr;
  for (const auto& in : p->inlines) {
    if (in.element() != nullptr) image = in.element();
  }
  ASSERT_NE(image, nullptr);
  const auto png = base::base64_decode(image->attrs.at("imageData"));
  EXPECT_EQ(png_size(png), tavrin_app::emf_frame_size(emf));
  const auto decoded = snapshot::decode_png_bytes(png);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, 1102u);
}

}  // namespace
