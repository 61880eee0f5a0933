// Formula images and the structural editor, with the font set the engine
// module builds (Caladea as "Cambria", DejaVu Math TeX Gyre as "Cambria
// Math"). Goals, natively:
//   the quadratic formula at 12 pt parsed, typeset and rasterised: 0.2 ms;
//   its whole base64 image (with the PNG encoder): 1 ms;
//   one keystroke (insert_char and the view) in a small formula: 1 ms;
//   1 000 formulas of a generated document as images: 1 s;
//   left and right in a 2 000-atom formula: 1 ms;
//   a keystroke in a 400-atom formula: 16 ms (judged in the module; the
//   native figure is here for comparison).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "math/edit/editor.h"
#include "math/edit/latex.h"
#include "math/layout.h"
#include "math/testing/layout.h"
#include "math/testing/tree.h"
#include "raster/raster.h"
#include "snapshot/canvas.h"
#include "snapshot/fontset.h"
#include "snapshot/formula_image.h"
#include "snapshot/image_encoding.h"

namespace {

constexpr const char* kQuadratic = "x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}";

std::vector<std::uint8_t> read(const std::string& relative) {
  std::ifstream in("/usr/share/fonts/truetype/" + relative, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const snapshot::fontset::FontSet& font_set() {
  static const snapshot::fontset::FontSet set = [] {
    std::vector<snapshot::fontset::FaceBytes> faces;
    const char* const styles[4] = {"Regular", "Italic", "Bold", "BoldItalic"};
    for (int i = 0; i < 4; ++i) {
      faces.push_back({"Cambria", i >= 2, i % 2 == 1, read(std::string("crosextra/Caladea-") + styles[i] + ".ttf")});
    }
    faces.push_back({"Cambria Math", false, false, read("dejavu/DejaVuMathTeXGyre.ttf")});
    return snapshot::fontset::FontSet::from_bytes(std::move(faces));
  }();
  return set;
}

const snapshot::FormulaSettings kSettings{};

// Parse, typeset and rasterise every glyph of the quadratic formula at 48
// pixels an em, without the canvas and the encoder.
void BM_QuadraticRasterise(benchmark::State& state) {
  const math::MathContext context =
      snapshot::math_fonts(font_set(), kSettings, snapshot::build_alt_families(font_set()));
  for (auto _ : state) {
    const math::MathLayout layout = math::typeset(kQuadratic, context, 48);
    for (const math::GlyphItem& g : layout.glyphs) {
      const font::Font* face = math::face_of(context, g.font, g.face);
      if (face == nullptr) continue;
      auto outline = face->outline(g.glyph);
      if (outline) benchmark::DoNotOptimize(raster::rasterize(*outline, face->units_per_em(), g.size));
    }
  }
}
BENCHMARK(BM_QuadraticRasterise)->Unit(benchmark::kMicrosecond);

void BM_QuadraticImageBase64(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(snapshot::formula_png_base64(kQuadratic, font_set(), kSettings));
}
BENCHMARK(BM_QuadraticImageBase64)->Unit(benchmark::kMicrosecond);

// The PNG encoder alone on the quadratic formula's canvas.
void BM_QuadraticPngEncode(benchmark::State& state) {
  const auto image = snapshot::formula_png(kQuadratic, font_set(), kSettings);
  snapshot::Canvas canvas((*image)->width, (*image)->height);
  for (auto _ : state) benchmark::DoNotOptimize(snapshot::encode_png_rgb(canvas));
  state.SetLabel(std::to_string(canvas.width()) + "x" + std::to_string(canvas.height()));
}
BENCHMARK(BM_QuadraticPngEncode)->Unit(benchmark::kMicrosecond);

// Types a character into `start` once per iteration, then calls `after` with
// the editor. The formula is reset (untimed) every eight characters so that
// it stays near its starting size.
template <class After>
void type_characters(benchmark::State& state, const math::edit::MathEditor& start, After after) {
  math::edit::MathEditor editor = start;
  int typed = 0;
  for (auto _ : state) {
    if (++typed == 8) {
      state.PauseTiming();
      editor = start;
      typed = 0;
      state.ResumeTiming();
    }
    editor.insert_char(U'x');
    after(editor);
  }
}

// One keystroke: a character typed and the whole view rendered again.
void BM_Keystroke(benchmark::State& state) {
  std::string text = kQuadratic;
  if (state.range(0) > 0) text = math::edit::list_to_latex(math::testing::long_list(state.range(0)));
  type_characters(state, math::edit::MathEditor::from_latex(text), [](const math::edit::MathEditor& editor) {
    benchmark::DoNotOptimize(snapshot::math_edit_render(editor, font_set(), kSettings));
  });
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(400)->Unit(benchmark::kMicrosecond);

// The editor's part of a keystroke alone (snapshot, insertion, depth check).
void BM_InsertCharOnly(benchmark::State& state) {
  type_characters(state,
                  math::edit::MathEditor::from_latex(math::edit::list_to_latex(math::testing::long_list(state.range(0)))),
                  [](const math::edit::MathEditor&) {});
}
BENCHMARK(BM_InsertCharOnly)->Arg(400)->Unit(benchmark::kMicrosecond);

// The images of 1 000 generated formulas.
void BM_ThousandFormulaImages(benchmark::State& state) {
  std::vector<std::string> formulas;
  for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
    math::testing::TreeOptions options;
    options.seed = seed;
    options.max_atoms = 6;
    options.max_depth = 2;
    formulas.push_back(math::edit::list_to_latex(math::testing::generate_tree(options)));
  }
  for (auto _ : state) {
    for (const std::string& f : formulas) benchmark::DoNotOptimize(snapshot::formula_png(f, font_set(), kSettings));
  }
}
BENCHMARK(BM_ThousandFormulaImages)->Unit(benchmark::kMillisecond);

// Left then right from the middle of a 2 000-atom formula.
void BM_LeftRight2000(benchmark::State& state) {
  math::edit::MathEditor editor =
      math::edit::MathEditor::from_latex(math::edit::list_to_latex(math::testing::long_list(2000)));
  for (int i = 0; i < 1000; ++i) editor.move_left();
  for (auto _ : state) {
    editor.move_left();
    editor.move_right();
  }
}
BENCHMARK(BM_LeftRight2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
