// Small rendered samples compared pixel for pixel with images kept under
// tests/data/raster: glyphs of two Debian faces rasterised and blended into a
// canvas, and hand-made overlapping contours. A change in coverage, blending
// or placement shows here first.
//
// To make the images anew after a deliberate change, run the test with
// TAVRIN_UPDATE_REFERENCES=1 and look at every image before committing it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "font/font.h"
#include "png_file.h"
#include "raster/raster.h"
#include "snapshot/canvas.h"

namespace {

using snapshot::Canvas;
using snapshot::Rgb;

const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::filesystem::path reference_dir() { return std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "raster"; }

font::Font face(const char* path) {
  auto loaded = font::Font::from_file(path);
  if (!loaded) {
    ADD_FAILURE() << loaded.error().message();
    std::abort();
  }
  return *std::move(loaded);
}

// Pen positions advance by the glyphs' advances and are rounded to whole
// pixels, as a page renderer places glyphs.
void draw_text(Canvas& canvas, const font::Font& face, const std::string& text, float size_px, float x,
               std::int32_t baseline, std::uint32_t bgr) {
  const float scale = size_px / static_cast<float>(face.units_per_em());
  float pen = x;
  for (const char32_t ch : base::decode_utf8(text)) {
    const font::GlyphId glyph = face.glyph_for_char(ch).value_or(0);
    auto outline = face.outline(glyph);
    if (outline) {
      const raster::GlyphBitmap bitmap = raster::rasterize(*outline, face.units_per_em(), size_px);
      canvas.blit_coverage(bitmap, static_cast<std::int32_t>(std::lround(pen)), baseline, bgr);
    }
    pen += static_cast<float>(face.advance(glyph).value_or(0)) * scale;
  }
}

// A circle of four control points (a closed chain of curves), drawn
// counter-clockwise (y up) unless `clockwise`.
void add_circle(std::vector<font::OutlinePoint>& points, std::vector<std::uint32_t>& ends, float cx, float cy,
                float r, bool clockwise) {
  const float xs[4] = {cx + r, cx + r, cx - r, cx - r};
  const float ys[4] = {cy - r, cy + r, cy + r, cy - r};
  for (int i = 0; i < 4; ++i) {
    const int k = clockwise ? 3 - i : i;
    points.push_back({xs[k], ys[k], false});
  }
  ends.push_back(static_cast<std::uint32_t>(points.size()));
}

void expect_reference(const Canvas& canvas, const std::string& name) {
  const snapshot_test::RgbImage rendered{canvas.width(), canvas.height(),
                                         std::vector<std::uint8_t>(canvas.pixels().begin(), canvas.pixels().end())};
  const auto differing = snapshot_test::reference_difference(rendered, reference_dir() / name, name);
  if (differing) {
    EXPECT_EQ(*differing, 0u) << name << ": channel values differ from the reference image";
  }
}

TEST(ReferenceImages, TextAtSeveralSizes) {
  const font::Font serif = face(kSerif);
  Canvas canvas(300, 78);
  const std::string line = "Ağır Ceza Mahkemesi: ĞÜŞİÖÇ ğüşıöç 1234";
  draw_text(canvas, serif, line, 8, 2, 9, 0x000000);
  draw_text(canvas, serif, line, 11, 2, 23, 0x000000);
  draw_text(canvas, serif, line, 14, 2, 42, 0x000000);
  draw_text(canvas, serif, "Karar 24 px", 24, 2.5f, 70, 0x802000);
  expect_reference(canvas, "text_sizes.png");
}

TEST(ReferenceImages, CurveHeavyGlyphs) {
  const font::Font sans = face(kSans);
  Canvas canvas(190, 60);
  draw_text(canvas, sans, "@&§Ş", 44, 3, 45, 0x000000);
  expect_reference(canvas, "curves.png");
}

TEST(ReferenceImages, OverlappingContoursAndClipping) {
  // Two overlapping circles of one direction (their union), a circle of
  // the other direction inside the first (a hole), on a grey ground; the
  // same shape again hanging over the canvas's top-left corner.
  std::vector<font::OutlinePoint> points;
  std::vector<std::uint32_t> ends;
  add_circle(points, ends, 30, 30, 22, false);
  add_circle(points, ends, 55, 30, 18, false);
  add_circle(points, ends, 26, 30, 9, true);
  const raster::GlyphBitmap shape = raster::rasterize(points, ends, 100, 100);

  Canvas canvas(96, 64);
  canvas.fill_rect(0, 0, 96, 64, Rgb{235, 235, 235});
  canvas.blit_coverage(shape, 10, 58, 0x804000);
  canvas.blit_coverage(shape, -30, 20, 0x0000C0);
  expect_reference(canvas, "overlap.png");
}

}  // namespace
