/*
 * Drawings are composed as flat OpenDocument XML, written to a scratch folder and converted by
 * soffice started through the shell. Small builders supply styles and shapes, and one wrapper puts
 * them on a single page of the wanted size. The conversions run in order: the sources become EMF
 * while one of them also becomes WMF, and then the finished EMFs become PNG. A static local holds
 * the folder, so the first call pays for the work and later calls get the same path.
 */
#include "libreoffice_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support.h"

namespace emf_test {
namespace {

namespace fs = std::filesystem;

// A Draw document of one page of w × h cm without margins, holding `shapes`
// drawn with the graphic styles `styles`, which may use the gradients and
// dashes of `named`.
std::string fodg(double w_cm, double h_cm, const std::string& styles, const std::string& shapes,
                 const std::string& named = {}) {
  // The arguments are pasted in without escaping, so they must already be well-formed XML.
  // Gradients and dashes go into office:styles, where the graphic styles find them by name. A
  // width of 14 is written as 14.000000cm.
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

// Without a stroke the painted area ends exactly at the shape's edge, which lets a test probe
// close to it. A shape picks the style by putting the same name in draw:style-name.
std::string fill(const char* name, const char* colour) {
  return std::string(R"(<style:style style:name=")") + name +
         R"(" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="solid" draw:fill-color=")" +
         colour + R"("/></style:style>)";
}

// 14 × 9 cm: red rectangle 2..6 × 2..5, blue disc 8..11 × 3..6, a green
// line 0.2 cm wide at y = 7 from x = 2 to 12, an orange triangle (11.5, 1),
// (13.5, 1), (12.5, 2.6).
std::string shapes_fodg() {
  // The polygon's viewBox of 2000 × 1600 covers 2 × 1.6 cm, so 1000 units are 1 cm: its point
  // (1000, 1600) lies at (11.5 + 1, 1 + 1.6) = (12.5, 2.6) cm.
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
  // The second line has letters such as ş and ı that lie outside Latin-1, so the text can't be
  // carried as plain Western single-byte characters. Zero padding and top alignment start the text
  // at the frame's own corner.
  return fodg(12, 4,
              R"(<style:style style:name="frame" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="none" draw:textarea-vertical-align="top" fo:padding="0cm"/></style:style>
  <style:style style:name="big" style:family="text"><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="28pt" fo:color="#000000"/></style:style>
  <style:style style:name="red" style:family="text"><style:text-properties fo:font-family="'Liberation Serif'" fo:font-size="18pt" fo:font-style="italic" fo:color="#c00000"/></style:style>)",
              R"(<draw:frame draw:style-name="frame" svg:x="0.5cm" svg:y="0.3cm" svg:width="11cm" svg:height="1.6cm"><draw:text-box><text:p><text:span text:style-name="big">Tavrin EMF resmi</text:span></text:p></draw:text-box></draw:frame>
  <draw:frame draw:style-name="frame" svg:x="0.5cm" svg:y="2.2cm" svg:width="11cm" svg:height="1.2cm"><draw:text-box><text:p><text:span text:style-name="red">Mahkeme kararı, şiddet ve ölçü</text:span></text:p></draw:text-box></draw:frame>)");
}

// 10 × 10 cm: a turned rectangle, a Bézier blob and a dashed outline.
std::string curves_fodg() {
  // The shapes need the ~ delimiter: the text holds a bracket followed by a quote after
  // translate(1cm 4cm), which would end a plain raw string. The angle is in radians, 0.5236 being
  // 30 degrees. A dash of 0.3 cm and a gap of 0.2 cm repeat every 0.5 cm.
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
  // The rectangle fills the whole page and has no stroke, so a row can be sampled near both sides
  // and still show the gradient.
  return fodg(6, 4,
              R"(<style:style style:name="fade" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="gradient" draw:fill-gradient-name="g"/></style:style>)",
              R"(<draw:rect draw:style-name="fade" svg:x="0cm" svg:y="0cm" svg:width="6cm" svg:height="4cm"/>)",
              R"(<draw:gradient draw:name="g" draw:style="linear" draw:start-color="#ffff00" draw:end-color="#0000a0" draw:angle="0" draw:border="0%"/>)");
}


// ASSERT_EQ needs a function that returns void. On failure it marks the test as failed and leaves
// only this function, so the caller carries on with its next step.
void run(const std::string& command) {
  const int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << command;
}

// Each profile folder is a separate LibreOffice installation to soffice; two processes at once
// need different ones, or the second would hand its work to the first. The paths go to the shell
// unquoted and must hold no spaces or shell characters. Output is appended to one log.
std::string soffice(const fs::path& dir, const std::string& profile, const std::string& to,
                    const std::string& inputs) {
  return "soffice -env:UserInstallation=file://" + (dir / profile).string() +
         " --headless --norestore --convert-to " + to + " --outdir " + dir.string() + " " + inputs + " >>" +
         (dir / "soffice.log").string() + " 2>&1";
}

}  // namespace

// LibreOffice starts slowly: the pictures are made in three calls, the
// first two at once.
const fs::path& libreoffice_pictures() {
  static const fs::path dir = [] {
    const fs::path d = scratch() / "libreoffice";
    fs::create_directories(d);
    std::ofstream(d / "shapes.fodg") << shapes_fodg();
    std::ofstream(d / "text.fodg") << text_fodg();
    std::ofstream(d / "curves.fodg") << curves_fodg();
    std::ofstream(d / "gradient.fodg") << gradient_fodg();
    // The gradient is only among the sources, not among the EMFs to render, so it gets an EMF but
    // no PNG.
    std::string sources = " " + (d / "gradient.fodg").string(), emfs;
    for (const char* name : kLibreOfficePictures) {
      sources += " " + (d / name).string() + ".fodg";
      emfs += " " + (d / name).string() + ".emf";
    }
    // The EMF conversion runs in the background beside the WMF one. The wait keeps the shell from
    // returning before the background job ends, because the next call reads the EMFs it writes.
    run("(" + soffice(d, "p1", "emf", sources) + " & " + soffice(d, "p2", "wmf", (d / "shapes.fodg").string()) +
        " & wait)");
    // Profile p1 is free again by now, so it can be reused.
    run(soffice(d, "p1", "png", emfs));
    return d;
  }();
  return dir;
}

}  // namespace emf_test
