// The engine's formula calls: the formula box's editor through the engine,
// the settings, and formulas inserted, replaced, read back and converted
// from `$...$` passages in the open document, saved and opened again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "base/number_text.h"
#include "base/utf8.h"
#include "editor_core/media.h"
#include "editor_core/testing/invariants.h"
#include "engine_support.h"
#include "snapshot/formula_image.h"
#include "udf_io/read.h"
#include "udf_io/write.h"

namespace {

using editor_wasm::Engine;
using editor_wasm::test_support::add_render_faces;
using editor_wasm::test_support::read_file;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The page's faces, and the formula family's stand-ins: Caladea as
// "Cambria" and DejaVu Math TeX Gyre as "Cambria Math".
void add_formula_faces(Engine& engine) {
  add_render_faces(engine);
  const char* const styles[4] = {"Regular", "Italic", "Bold", "BoldItalic"};
  for (int i = 0; i < 4; ++i) {
    engine.add_font("Cambria", i >= 2, i % 2 == 1,
                    read_file(std::string("/usr/share/fonts/truetype/crosextra/Caladea-") + styles[i] + ".ttf"));
  }
  engine.add_font("Cambria Math", false, false, read_file("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf"));
}

// An engine with the faces and a new document holding `text` as typed.
void open_typed(Engine& engine, std::string_view text) {
  add_formula_faces(engine);
  ASSERT_EQ(engine.build_fonts(), 1);
  ASSERT_EQ(engine.new_document(), 0);
  engine.insert(text);
  engine.mark_saved();
}

std::string body_text(Engine& engine) { return base::encode_utf8(engine.state_for_tests()->editor.doc.text); }

// The formula pictures of the top-level paragraphs, in document order.
std::vector<const udf_model::Inline::Element*> formulas(Engine& engine) {
  std::vector<const udf_model::Inline::Element*> out;
  for (const auto& element : engine.state_for_tests()->editor.doc.elements)
    if (const auto* p = element.paragraph())
      for (const auto& in : p->inlines)
        if (const auto* e = in.element(); e != nullptr && e->attrs.contains("latexSource")) out.push_back(e);
  return out;
}

TEST(FormulaEditor, BeginRenderAndText) {
  Engine engine;
  // Neither an editor nor fonts: the neutral answers.
  EXPECT_EQ(engine.math_render(), "{}");
  EXPECT_EQ(engine.math_latex(), "");
  engine.math_char('x');
  EXPECT_EQ(engine.math_undo(), 0);
  // An editor but no font set: text works, the view does not.
  engine.math_begin("   ");
  EXPECT_EQ(engine.math_latex(), "");
  EXPECT_EQ(engine.math_render(), "{}");
  engine.math_begin("x");
  engine.math_char('y');
  EXPECT_EQ(engine.math_latex(), "xy");  // the cursor stood after x
  // A surrogate, a value past U+10FFFF and a negative value change nothing.
  for (std::int32_t bad : {55296, 0xDFFF, 0x110000, -1}) {
    engine.math_char(bad);
    engine.math_bigop(bad);
  }
  EXPECT_EQ(engine.math_latex(), "xy");
  engine.math_end();
  EXPECT_EQ(engine.math_latex(), "");

  add_formula_faces(engine);
  ASSERT_EQ(engine.build_fonts(), 1);
  EXPECT_EQ(engine.math_render(), "{}");  // no editor
  engine.math_begin("\\frac{a}{b}");
  const std::string view = engine.math_render();
  EXPECT_EQ(view, snapshot::math_edit_render(math::edit::MathEditor::from_latex("\\frac{a}{b}"),
                                             *engine.font_set_for_tests(), engine.formula_settings()));
  EXPECT_EQ(view.rfind("{\"png\":\"iVBOR", 0), 0u) << view.substr(0, 40);
}

TEST(FormulaEditor, ArgumentsAreClampedOrIgnored) {
  Engine engine;
  engine.math_begin("");
  engine.math_matrix(20, 0, 99);
  const std::string matrix = engine.math_latex();
  // Eight rows of one cell: a row break after each, no column separator.
  std::size_t breaks = 0;
  for (std::size_t at = matrix.find("\\\\"); at != std::string::npos; at = matrix.find("\\\\", at + 2)) ++breaks;
  EXPECT_EQ(breaks, 8u) << matrix;
  EXPECT_EQ(matrix.find('&'), std::string::npos) << matrix;
  EXPECT_NE(matrix.find("Vmatrix"), std::string::npos) << matrix;  // kind 99 is 5

  engine.math_begin("");
  engine.math_fenced(0xD800, ')');
  engine.math_char('a');
  EXPECT_EQ(engine.math_latex(), "\\left. a \\right)");
  engine.math_begin("");
  engine.math_accent(-4);  // 0, a hat
  engine.math_char('a');
  EXPECT_EQ(engine.math_latex(), "\\hat{a}");
  engine.math_begin("");
  for (std::int32_t kind : {-1, 5, 0x7fffffff}) engine.math_insert(kind);
  EXPECT_EQ(engine.math_latex(), "");
  EXPECT_EQ(engine.math_matrix_op(7), 0);
  EXPECT_EQ(engine.math_matrix_op(0), 0);  // not in a matrix

  // Restyling answers whether there was a selection; fonts clamp to 0..8.
  engine.math_begin("ab");
  EXPECT_EQ(engine.math_bold_selection(), 0);
  engine.math_select_all();
  EXPECT_EQ(engine.math_has_selection(), 1);
  EXPECT_EQ(engine.math_selected_latex(), "ab");
  EXPECT_EQ(engine.math_font_selection(1000), 1);
  const std::string eight = engine.math_latex();
  engine.math_begin("ab");
  engine.math_select_all();
  engine.math_font_selection(8);
  EXPECT_EQ(engine.math_latex(), eight);
}

TEST(FormulaSettings, SizeBoldItalicAndFamily) {
  Engine engine;
  const struct {
    float in;
    float stored;
  } sizes[] = {{1, 4}, {13.5f, 13.5f}, {kNaN, 13.5f}, {std::numeric_limits<float>::infinity(), 200}, {-5, 4}};
  for (const auto& c : sizes) {
    engine.set_formula_size(c.in);
    EXPECT_EQ(engine.formula_settings().size, c.stored) << c.in;
  }
  engine.set_formula_bold(-7);
  EXPECT_EQ(engine.formula_settings().bold, 1);
  engine.set_formula_bold(0);
  EXPECT_EQ(engine.formula_settings().bold, 0);
  engine.set_formula_font("  Times New Roman ");
  EXPECT_EQ(engine.formula_settings().family, "  Times New Roman ");
  EXPECT_EQ(engine.formula_settings().italic, 255);  // automatic at start
  engine.set_formula_italic(0x101);
  EXPECT_EQ(engine.formula_settings().italic, 1);

  // -1 is automatic: letters as all-italic draws them, digits upright.
  engine.set_formula_font("");
  engine.set_formula_italic(-1);
  add_formula_faces(engine);
  ASSERT_EQ(engine.build_fonts(), 1);
  const auto& set = *engine.font_set_for_tests();
  auto image = [&](std::string_view text, std::uint8_t italic) {
    snapshot::FormulaSettings s = engine.formula_settings();
    if (italic != 255) s.italic = italic;
    auto png = snapshot::formula_png_base64(text, set, s);
    EXPECT_TRUE(png && *png);
    return png && *png ? (*png)->png : std::string();
  };
  EXPECT_EQ(engine.formula_settings().italic, 255);
  EXPECT_EQ(image("x", 255), image("x", 1));
  EXPECT_NE(image("x", 255), image("x", 0));
  EXPECT_EQ(image("1", 255), image("1", 0));
  EXPECT_NE(image("1", 255), image("1", 1));
}

TEST(FormulaDocument, WithoutADocumentOrFonts) {
  Engine engine;
  engine.insert_formula("x");
  engine.set_formula(0, "x");
  EXPECT_EQ(engine.formula_latex(0), "");
  EXPECT_EQ(engine.formula_size(0), 12.0f);
  EXPECT_EQ(engine.convert_dollar_math(1), 0);
  EXPECT_FALSE(engine.has_document());
}

TEST(FormulaDocument, InsertReplaceAndRead) {
  Engine engine;
  open_typed(engine, "ab");
  engine.set_caret(1);
  // Blank text draws nothing: nothing is inserted, the document stays clean.
  const std::size_t entries = engine.state_for_tests()->editor.undo_count();
  engine.insert_formula("  ");
  EXPECT_EQ(engine.is_dirty(), 0);
  EXPECT_EQ(engine.state_for_tests()->editor.undo_count(), entries);

  engine.set_formula_size(20);
  engine.set_formula_size(kNaN);  // keeps 20, never NaN in the picture
  engine.insert_formula("x^2");
  EXPECT_EQ(body_text(engine), "a\u00b8b");
  EXPECT_EQ(engine.caret_off(), 2);
  ASSERT_EQ(formulas(engine).size(), 1u);
  const auto& attrs = formulas(engine)[0]->attrs;
  EXPECT_EQ(attrs.at("formulaSize"), "20.0");
  EXPECT_EQ(attrs.at("latexSource"), "x^2");
  EXPECT_EQ(engine.formula_latex(1), "x^2");
  EXPECT_EQ(engine.formula_size(1), 20.0f);
  EXPECT_EQ(engine.formula_latex(0), "");
  EXPECT_EQ(engine.formula_size(0), 12.0f);
  EXPECT_EQ(engine.is_dirty(), 1);

  // Replacing with a tiny formula keeps the 8 x 8 point floor.
  engine.set_formula_size(4);
  engine.set_formula(1, ".");
  EXPECT_EQ(engine.formula_latex(1), ".");
  EXPECT_EQ(engine.formula_size(1), 4.0f);
  const auto& tiny = formulas(engine)[0]->attrs;
  EXPECT_GE(*base::parse_f64(tiny.at("width")), 8.0);
  EXPECT_GE(*base::parse_f64(tiny.at("height")), 8.0);
  // A negative position counts as 0, where there is no picture.
  engine.set_formula(-5, "y");
  EXPECT_EQ(engine.formula_latex(1), ".");
  EXPECT_EQ(engine.formula_latex(-1), "");

  // A plain picture has no formula: its size reads as 12.
  editor_core::insert_image_exact(engine.state_for_tests()->editor, "AAAA", 10, 10);
  const auto plain = engine.state_for_tests()->editor.caret - 1;
  EXPECT_EQ(engine.formula_size(static_cast<std::int32_t>(plain)), 12.0f);
  EXPECT_EQ(engine.formula_latex(static_cast<std::int32_t>(plain)), "");
  EXPECT_EQ(editor_core::testing::check_invariants(engine.state_for_tests()->editor), "");
}

// The conversion of typed passages, case by case.
TEST(FormulaDocument, ConvertDollarMath) {
  const struct {
    const char* typed;
    std::int32_t grid;
    std::int32_t converted;
    const char* text;  // afterwards
    std::vector<std::string> latex;
  } cases[] = {
      {"Let $x^2$ be", 0, 1, "Let \u00b8 be", {"x^2"}},
      {"$x$", 0, 1, "\t\u00b8", {"x"}},
      {"$x$", 1, 1, "\t\u00b8", {"x"}},
      {"costs $5 and $6", 1, 0, "costs $5 and $6", {}},
      {"a $ b$", 1, 0, "a $ b$", {}},
      {"\\$x$", 1, 0, "\\$x$", {}},
      {"$$\\frac{a}{b}$$", 0, 1, "\t\u00b8", {"\\frac{a}{b}"}},
      {"$x\ny$", 1, 0, "$x\ny$", {}},
      {"$a$, $b$ and $$c$$.", 1, 3, "\u00b8, \u00b8 and \u00b8.", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    Engine engine;
    open_typed(engine, c.typed);
    const std::string before = body_text(engine);
    const std::size_t entries = engine.state_for_tests()->editor.undo_count();
    EXPECT_EQ(engine.convert_dollar_math(c.grid), c.converted) << c.typed;
    EXPECT_EQ(body_text(engine), c.text) << c.typed;
    std::vector<std::string> latex;
    for (const auto* f : formulas(engine)) latex.push_back(f->attrs.at("latexSource"));
    EXPECT_EQ(latex, c.latex) << c.typed;
    const auto& editor = engine.state_for_tests()->editor;
    EXPECT_EQ(editor_core::testing::check_invariants(editor), "") << c.typed;
    EXPECT_EQ(editor.group_depth(), 0u) << c.typed;
    const auto& stops = editor.doc.elements[0].paragraph()->tab_stops;
    EXPECT_EQ(stops.size(), std::string_view(c.text).starts_with("\t") && c.grid != 0 ? 15u : 0u) << c.typed;
    if (c.converted == 0) {
      EXPECT_EQ(engine.is_dirty(), 0) << c.typed;
      EXPECT_EQ(editor.undo_count(), entries) << c.typed;
      continue;
    }
    // The whole conversion undoes in one step.
    engine.undo();
    EXPECT_EQ(body_text(engine), before) << c.typed;
    EXPECT_EQ(engine.state_for_tests()->editor.undo_count(), entries) << c.typed;
  }
}

TEST(FormulaDocument, ConversionLeavesOtherRegionsAndObjectsAlone) {
  // A passage in the footer while the body is active stays text.
  Engine engine;
  open_typed(engine, "body $a$");
  auto& editor = engine.state_for_tests()->editor;
  ASSERT_TRUE(editor.enter_region(editor_core::Editor::kRegionFooter));
  engine.insert("foot $b$");
  editor.exit_region();
  EXPECT_EQ(editor.dollar_math_spans().size(), 2u);
  EXPECT_EQ(engine.convert_dollar_math(0), 1);
  EXPECT_NE(body_text(engine).find("foot $b$"), std::string::npos) << body_text(engine);
  EXPECT_EQ(body_text(engine).find("$a$"), std::string::npos) << body_text(engine);
  EXPECT_EQ(editor_core::testing::check_invariants(editor), "");

  // A passage around a picture keeps the picture; one around a typed "¸"
  // converts.
  Engine pictures;
  open_typed(pictures, "$a");
  editor_core::insert_image_exact(pictures.state_for_tests()->editor, "AAAA", 10, 10);
  pictures.insert("b$ $\u00b8$");
  EXPECT_EQ(pictures.convert_dollar_math(0), 1);
  EXPECT_EQ(body_text(pictures), "$a\u00b8b$ \u00b8");
  ASSERT_EQ(formulas(pictures).size(), 1u);
  EXPECT_EQ(formulas(pictures)[0]->attrs.at("latexSource"), "\u00b8");
  EXPECT_EQ(editor_core::testing::check_invariants(pictures.state_for_tests()->editor), "");

  // Passages that draw nothing stay text; the others still convert.
  Engine spaces;
  open_typed(spaces, "$\\quad$ and $y$");
  EXPECT_EQ(spaces.convert_dollar_math(0), 1);
  EXPECT_EQ(body_text(spaces), "$\\quad$ and \u00b8");
}

TEST(FormulaDocument, SavedFormulasReopenExactlyAndSitOnTheirBaseline) {
  Engine engine;
  open_typed(engine, "Let $x^2$ be $$\\sqrt{2}$$ and ");
  engine.set_formula_size(14.5f);
  EXPECT_EQ(engine.convert_dollar_math(1), 2);
  engine.insert_formula("\\frac{a}{b}");
  engine.set_formula_size(9);
  engine.set_formula(4, "y_1");
  const auto inserted = formulas(engine);
  ASSERT_EQ(inserted.size(), 3u);
  std::vector<udf_model::AttrMap> attrs;
  for (const auto* f : inserted) attrs.push_back(f->attrs);
  EXPECT_EQ(attrs[0].at("latexSource"), "y_1");
  EXPECT_EQ(attrs[0].at("formulaSize"), "9.0");
  EXPECT_EQ(attrs[1].at("formulaSize"), "14.5");
  for (const auto& a : attrs) {
    // One decimal for the sizes, two for the descent, written without a locale.
    for (const char* key : {"width", "height", "formulaSize"}) {
      const std::string& v = a.at(key);
      ASSERT_GE(v.size(), 3u);
      EXPECT_EQ(v[v.size() - 2], '.') << key << " " << v;
    }
    const std::string& d = a.at("formulaDescent");
    EXPECT_EQ(d[d.size() - 3], '.') << d;
  }

  const auto saved = engine.save();
  ASSERT_FALSE(saved.empty());
  auto reread = udf_io::parse_udf(saved);
  ASSERT_TRUE(reread);
  std::vector<udf_model::AttrMap> back;
  for (const auto& element : reread->elements)
    if (const auto* p = element.paragraph())
      for (const auto& in : p->inlines)
        if (const auto* e = in.element(); e != nullptr && e->attrs.contains("latexSource")) back.push_back(e->attrs);
  EXPECT_EQ(back, attrs);
  const auto again = udf_io::write::write_udf(*reread);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, saved);

  // The content passes xmllint.
  const std::string path = ::testing::TempDir() + "formula_content.xml";
  {
    std::ofstream out(path, std::ios::binary);
    out << udf_io::write::write_content_xml(*reread);
  }
  EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
  std::remove(path.c_str());

  // Each picture reaches its descent below the baseline of the text beside it.
  Engine reopened;
  add_formula_faces(reopened);
  ASSERT_EQ(reopened.build_fonts(), 1);
  ASSERT_EQ(reopened.open(saved), 0);
  const auto& page = reopened.state_for_tests()->layout.pages.at(0);
  ASSERT_FALSE(page.runs.empty());
  const float baseline = page.runs[0].baseline;
  std::size_t seen = 0;
  for (const auto& box : page.images) {
    const auto& a = attrs.at(seen++);
    const float descent = *base::parse_f32(a.at("formulaDescent"));
    EXPECT_FLOAT_EQ(box.descent, descent);
    EXPECT_NEAR(box.y + box.h - descent, baseline, 0.01f);
  }
  EXPECT_EQ(seen, 3u);
}

TEST(FormulaEditor, ACellBorrowedTwiceStops) {
  editor_wasm::Cell<std::optional<math::edit::MathEditor>> cell;
  EXPECT_DEATH(
      {
        auto first = cell.borrow();
        auto second = cell.borrow();
      },
      "başka bir çağrıda");
}

}  // namespace
