// Formula images and the formula editor's view, with the font set the engine
// module builds: Caladea as "Cambria" and DejaVu Math TeX Gyre as "Cambria
// Math" (Debian's stand-ins).
//
// Reference images live under tests/data/formula. To make them anew after a
// deliberate change, run with TAVRIN_UPDATE_REFERENCES=1 and look at every
// image before committing it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/base64.h"
#include "font/font.h"
#include "math/layout.h"
#include "png_file.h"
#include "raster/raster.h"
#include "snapshot/canvas.h"
#include "snapshot/formula_image.h"
#include "support.h"

namespace {

using math::edit::MathEditor;
using snapshot::FormulaSettings;
using snapshot::fontset::FaceBytes;
using snapshot::fontset::FontSet;

std::vector<std::uint8_t> font_file(const std::string& relative) {
  return fonttest::read_file(fonttest::system_font(relative));
}

const FontSet& page_set() {
  static const FontSet set = [] {
    std::vector<FaceBytes> faces;
    const char* const styles[4] = {"Regular", "Italic", "Bold", "BoldItalic"};
    for (int i = 0; i < 4; ++i) {
      faces.push_back({"Cambria", i >= 2, i % 2 == 1, font_file(std::string("crosextra/Caladea-") + styles[i] + ".ttf")});
    }
    faces.push_back({"Cambria Math", false, false, font_file("dejavu/DejaVuMathTeXGyre.ttf")});
    return FontSet::from_bytes(std::move(faces));
  }();
  return set;
}

FormulaSettings at_points(float size) {
  FormulaSettings s;
  s.size = size;
  return s;
}

snapshot_test::RgbImage decode(const std::vector<std::uint8_t>& png) {
  std::string error;
  auto image = snapshot_test::decode_png(png, error);
  EXPECT_TRUE(image) << error;
  return image ? *std::move(image) : snapshot_test::RgbImage{};
}

std::uint8_t red_at(const snapshot_test::RgbImage& image, std::uint32_t x, std::uint32_t y) {
  return image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
}

// The value of a JSON key of the view record, as text up to the next "," or
// "}" at the same level.
std::string json_value(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return "<missing>";
  std::size_t begin = at + key.size() + 3;
  std::size_t end = begin;
  int level = 0;
  for (; end < json.size(); ++end) {
    const char c = json[end];
    if (c == '{') ++level;
    if (c == '}' && level-- == 0) break;
    if (c == ',' && level == 0) break;
  }
  return json.substr(begin, end - begin);
}

TEST(FormulaImage, SizeMarginAndDescent) {
  const auto image = snapshot::formula_png("x", page_set(), at_points(12));
  ASSERT_TRUE(image.ok() && image->has_value());
  const snapshot::FormulaImage& png = **image;
  // 48 pixels per em, a margin of 5.76 pixels on every side.
  const math::MathContext context =
      snapshot::math_fonts(page_set(), at_points(12), snapshot::build_alt_families(page_set()));
  const math::MathLayout layout = math::typeset("x", context, 48);
  EXPECT_EQ(png.width, static_cast<std::uint32_t>(std::ceil(2 * 5.76 + layout.width)));
  EXPECT_EQ(png.height, static_cast<std::uint32_t>(std::ceil(2 * 5.76 + layout.ascent + layout.descent)));
  EXPECT_FLOAT_EQ(png.descent, 5.76f + layout.descent);
  const snapshot_test::RgbImage pixels = decode(png.png);
  EXPECT_EQ(pixels.width, png.width);
  EXPECT_EQ(pixels.height, png.height);
  // Ink inside, white margin around it.
  std::uint8_t darkest = 255;
  for (std::uint32_t y = 0; y < pixels.height; ++y)
    for (std::uint32_t x = 0; x < pixels.width; ++x) {
      const bool margin = x < 5 || y < 5 || x + 5 >= pixels.width || y + 5 >= pixels.height;
      if (margin) {
        ASSERT_EQ(red_at(pixels, x, y), 255) << x << "," << y;
      }
      darkest = std::min(darkest, red_at(pixels, x, y));
    }
  EXPECT_LT(darkest, 40);

  const auto text = snapshot::formula_png_base64("x", page_set(), at_points(12));
  ASSERT_TRUE(text.ok() && text->has_value());
  EXPECT_EQ(base::base64_decode((*text)->png), png.png);
  EXPECT_FLOAT_EQ((*text)->width, png.width / 4.0f);
  EXPECT_FLOAT_EQ((*text)->height, png.height / 4.0f);
  EXPECT_FLOAT_EQ((*text)->descent, png.descent / 4.0f);
}

TEST(FormulaImage, PointSizesAreClamped) {
  struct Case {
    float size, same_as;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case c : {Case{2, 4}, Case{-7, 4}, Case{500, 200}, Case{INFINITY, 200}, Case{nan, 12}}) {
    const auto a = snapshot::formula_png("a+b", page_set(), at_points(c.size));
    const auto b = snapshot::formula_png("a+b", page_set(), at_points(c.same_as));
    ASSERT_TRUE(a.ok() && a->has_value() && b.ok() && b->has_value()) << c.size;
    EXPECT_EQ((*a)->png, (*b)->png) << c.size;
  }
}

TEST(FormulaImage, WhatGivesNoImage) {
  for (const char* text : {"", "   ", "\\quad", "\\quad\\,\\;", "{}"}) {
    const auto image = snapshot::formula_png(text, page_set(), at_points(12));
    ASSERT_TRUE(image.ok()) << text;
    EXPECT_FALSE(image->has_value()) << text;
  }
  // A rule alone is an image.
  const auto bar = snapshot::formula_png("\\frac{}{}", page_set(), at_points(12));
  ASSERT_TRUE(bar.ok());
  EXPECT_TRUE(bar->has_value());
}

TEST(FormulaImage, TooLargeToDrawWholeIsRefusedWithAMessage) {
  // 200 points is 800 pixels an em: a few dozen letters pass the side limit.
  const std::string wide(120, 'm');
  const auto image = snapshot::formula_png(wide, page_set(), at_points(200));
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error(), snapshot::kFormulaTooLarge);
  EXPECT_FALSE(snapshot::formula_png_base64(wide, page_set(), at_points(200)).ok());
  // Tall and wide enough to pass the pixel count while each side fits.
  std::string tall = "\\begin{matrix}";
  for (int i = 0; i < 30; ++i) tall += "mmmmmmmmmmmmmmmmmmmmmmmmmmmm\\\\";
  tall += "\\end{matrix}";
  const auto square = snapshot::formula_png(tall, page_set(), at_points(200));
  ASSERT_FALSE(square.ok());
  // The same formulas fit at a small size.
  EXPECT_TRUE(snapshot::formula_png(wide, page_set(), at_points(12)).ok());
  EXPECT_TRUE(snapshot::formula_png(tall, page_set(), at_points(12)).ok());
}

TEST(FormulaImage, PassesPngcheckAndDescentStaysInside) {
  const auto dir = std::filesystem::temp_directory_path() / ("tavrin-formula-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const char* text : {"x", "x_{1}", "\\frac{1}{2}", "\\int_{0}^{1} f", "\\sqrt{\\frac{a}{b}}", "y_{j}_{k}"}) {
    for (const float size : {4.0f, 11.0f, 36.0f}) {
      const auto image = snapshot::formula_png(text, page_set(), at_points(size));
      ASSERT_TRUE(image.ok() && image->has_value()) << text;
      EXPECT_GE((*image)->descent, 0) << text;
      EXPECT_LE((*image)->descent, static_cast<float>((*image)->height)) << text;
      const auto path = dir / ("formula-" + std::to_string(n++) + ".png");
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>((*image)->png.data()), static_cast<std::streamsize>((*image)->png.size()));
      EXPECT_EQ(std::system(("pngcheck -q " + path.string() + " >/dev/null").c_str()), 0) << text;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(FormulaImage, StretchKeepsTheTopBand) {
  // A bar 50 units thick on a stem from 0 to 500, stretched fivefold with a
  // band of 60: the bar moves up rigidly, the rest spreads below it.
  std::vector<font::OutlinePoint> points = {{0, 0, true}, {10, 450, true}, {100, 500, true}, {100, 450, true}};
  snapshot::stretch_outline_y(points, 5, 60);
  EXPECT_FLOAT_EQ(points[0].y, 0);
  EXPECT_FLOAT_EQ(points[2].y, 2500);
  EXPECT_FLOAT_EQ(points[3].y - points[1].y, 0);  // both in the band
  // Without a band, or when the band is the whole glyph: uniform scaling.
  std::vector<font::OutlinePoint> plain = {{0, -100, true}, {0, 300, true}};
  snapshot::stretch_outline_y(plain, 2, 0);
  EXPECT_FLOAT_EQ(plain[0].y, -200);
  EXPECT_FLOAT_EQ(plain[1].y, 600);
  std::vector<font::OutlinePoint> whole = {{0, 0, true}, {0, 300, true}};
  snapshot::stretch_outline_y(whole, 2, 400);
  EXPECT_FLOAT_EQ(whole[1].y, 600);
  std::vector<font::OutlinePoint> none;
  snapshot::stretch_outline_y(none, 3, 10);

  // The radical of DejaVu Math stretched fivefold with the band the
  // typesetter gives it: the top stroke keeps its thickness within a pixel,
  // the hook grows.
  const font::Font& math_font = *page_set().find("cambria math", false, false);
  const font::GlyphId radical = math_font.glyph_for_char(U'\u221A').value_or(0);
  auto outline = math_font.outline(radical);
  ASSERT_TRUE(outline.ok() && !outline->empty());
  float y_min = 1e9f, y_max = -1e9f;
  for (const auto& p : outline->points()) {
    y_min = std::min(y_min, p.y);
    y_max = std::max(y_max, p.y);
  }
  std::vector<font::OutlinePoint> stretched(outline->points().begin(), outline->points().end());
  snapshot::stretch_outline_y(stretched, 5, 0.1f * std::round(y_max - y_min));
  const float px = 100;
  const raster::GlyphBitmap before = raster::rasterize(*outline, math_font.units_per_em(), px);
  const raster::GlyphBitmap after =
      raster::rasterize(stretched, outline->contour_ends(), math_font.units_per_em(), px);
  EXPECT_GE(after.height, 4 * before.height);
  // The top stroke: dark rows from the top in the rightmost column of ink.
  auto stroke = [](const raster::GlyphBitmap& b) {
    const std::uint32_t column = b.width - 2;
    std::uint32_t first = b.height, rows = 0;
    for (std::uint32_t y = 0; y < b.height; ++y) {
      if (b.at(column, y) < 128) continue;
      if (first == b.height) first = y;
      if (y > first + rows) break;
      ++rows;
    }
    return rows;
  };
  EXPECT_GT(stroke(before), 0u);
  EXPECT_LE(std::abs(static_cast<int>(stroke(after)) - static_cast<int>(stroke(before))), 1);
}

TEST(FormulaEditorView, EmptyFormula) {
  const MathEditor editor;
  const std::string json = snapshot::math_edit_render(editor, page_set(), at_points(12));
  // Every key, in order.
  const std::size_t png = json.find("{\"png\":\""), w = json.find(",\"w\":"), h = json.find(",\"h\":"),
                    caret = json.find(",\"caret\":"), sel = json.find(",\"sel\":");
  ASSERT_EQ(png, 0u);
  ASSERT_TRUE(png < w && w < h && h < caret && caret < sel && sel != std::string::npos);
  EXPECT_EQ(json_value(json, "sel"), "null");
  EXPECT_EQ(json_value(json, "x"), "12.5");  // 7.68 + 0.1 × 48
  EXPECT_EQ(json.back(), '}');

  const std::string b64 = json_value(json, "png");
  const snapshot_test::RgbImage image = decode(base::base64_decode(b64.substr(1, b64.size() - 2)));
  EXPECT_EQ(std::to_string(image.width), json_value(json, "w"));
  EXPECT_EQ(std::to_string(image.height), json_value(json, "h"));
  // One dotted grey frame: the only non-white pixels are 161 (151 where two
  // edges tint one corner), every third along each edge.
  std::uint32_t x0 = image.width, y0 = image.height, grey = 0;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t v = red_at(image, x, y);
      if (v == 255) continue;
      ASSERT_TRUE(v == 161 || v == 151) << x << "," << y << ": " << int(v);
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      ++grey;
    }
  ASSERT_GT(grey, 4u);
  EXPECT_EQ(red_at(image, x0, y0), 151);  // the corner, tinted by the top row and the left column
  EXPECT_EQ(red_at(image, x0 + 3, y0), 161);
  EXPECT_EQ(red_at(image, x0 + 1, y0), 255);
  EXPECT_EQ(red_at(image, x0 + 2, y0), 255);
  EXPECT_EQ(red_at(image, x0, y0 + 3), 161);
  EXPECT_EQ(red_at(image, x0, y0 + 1), 255);
}

TEST(FormulaEditorView, CaretSelectionAndPointing) {
  MathEditor editor = MathEditor::from_latex("a+\\frac{b}{c}");
  const FormulaSettings settings = at_points(12);
  std::string json = snapshot::math_edit_render(editor, page_set(), settings);
  EXPECT_EQ(json_value(json, "sel"), "null");
  editor.select_left();
  json = snapshot::math_edit_render(editor, page_set(), settings);
  const std::string sel = json_value(json, "sel");
  ASSERT_NE(sel, "null");
  // One decimal, a point, never a comma.
  const std::string x0 = json_value(sel.substr(1), "x0");
  ASSERT_GE(x0.size(), 3u);
  EXPECT_EQ(x0[x0.size() - 2], '.');

  // A click at the caret's own view point puts the cursor there again; a
  // drag from it to the left edge selects the whole top-level list.
  const std::string caret = json_value(json, "caret");
  const float cx = std::stof(json_value(caret.substr(1), "x"));
  const float top = std::stof(json_value(caret.substr(1), "top"));
  const float bot = std::stof(json_value(caret.substr(1), "bot"));
  editor.move_left();
  ASSERT_TRUE(snapshot::math_edit_hit(editor, page_set(), settings, cx, (top + bot) / 2));
  EXPECT_EQ(editor.cursor().index, 2u);
  EXPECT_TRUE(editor.cursor().path.empty());
  ASSERT_TRUE(snapshot::math_edit_extend(editor, page_set(), settings, 0, 0));
  EXPECT_EQ(editor.selected_latex(), "a+");
  EXPECT_FALSE(snapshot::math_edit_hit(editor, page_set(), settings, std::numeric_limits<float>::quiet_NaN(), 0));
  EXPECT_FALSE(snapshot::math_edit_extend(editor, page_set(), settings, 0, INFINITY));

  MathEditor fraction = MathEditor::from_latex("\\frac{b}{c}");
  fraction.move_left();  // end of the denominator
  ASSERT_TRUE(snapshot::math_edit_vnav(fraction, page_set(), settings, /*down=*/false));
  EXPECT_EQ(fraction.cursor().path.at(0).kind, math::SlotKind::Numerator);
  ASSERT_TRUE(snapshot::math_edit_vnav(fraction, page_set(), settings, /*down=*/true));
  EXPECT_EQ(fraction.cursor().path.at(0).kind, math::SlotKind::Denominator);
}

TEST(FormulaEditorView, ALongFormulaShowsWhatFitsACanvas) {
  // About 50 000 pixels wide at the view's 48 pixels an em.
  const MathEditor editor = MathEditor::from_latex(std::string(1500, 'm'));
  const std::string json = snapshot::math_edit_render(editor, page_set(), at_points(12));
  EXPECT_EQ(json_value(json, "w"), std::to_string(snapshot::kMaxCanvasSide));
  // The caret stands past the right edge, and says so; the record is whole.
  const std::string caret = json_value(json, "caret");
  ASSERT_NE(caret, "null");
  EXPECT_GT(std::stof(json_value(caret.substr(1), "x")), static_cast<float>(snapshot::kMaxCanvasSide));
  EXPECT_EQ(json_value(json, "sel"), "null");
}

void expect_reference(const std::string& name, const std::vector<std::uint8_t>& png) {
  const auto differing = snapshot_test::reference_difference(
      decode(png), std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "formula" / (name + ".png"), name);
  if (differing) {
    EXPECT_EQ(*differing, 0u) << name << ": channel values differ from the reference image";
  }
}

TEST(FormulaImage, ReferenceImages) {
  struct Case {
    const char* name;
    const char* text;
  };
  for (const Case c : {Case{"quadratic", "x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}"},
                       Case{"pmatrix", "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}"},
                       Case{"tall_radical", "\\sqrt{\\frac{\\frac{1}{2}}{\\frac{3}{4}}}"},
                       Case{"sum_limits", "\\sum_{i=1}^{n} i^{2}"},
                       Case{"accents", "\\hat{a}\\bar{b}\\vec{v}\\tilde{n}\\dot{x}\\ddot{y}"}}) {
    const auto image = snapshot::formula_png(c.text, page_set(), at_points(12));
    ASSERT_TRUE(image.ok() && image->has_value()) << c.name;
    expect_reference(c.name, (*image)->png);
  }
  // The editor's view with a selection and empty slots.
  MathEditor editor = MathEditor::from_latex("a+b");
  editor.insert_frac();
  editor.select_all();
  editor.select_left();
  const std::string json = snapshot::math_edit_render(editor, page_set(), at_points(12));
  const std::string b64 = json_value(json, "png");
  expect_reference("editor_view", base::base64_decode(b64.substr(1, b64.size() - 2)));
}

}  // namespace
