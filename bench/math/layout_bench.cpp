// Typesetting: the quadratic formula read and laid out (goal: within 50 µs),
// 1 000 generated formulas (goal: within 50 ms), and time linear in atoms
// for a long list, a square matrix and deep nests (the time per atom, cell or
// level should stay flat as they grow). Faces: Caladea with DejaVu Math TeX
// Gyre ("Cambria") and DejaVu Math alone ("Cambria Math").
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "font/font.h"
#include "math/edit/latex.h"
#include "math/layout.h"
#include "math/parser.h"
#include "math/testing/layout.h"
#include "math/testing/tree.h"

namespace {

constexpr const char* kQuadratic = "x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}";
constexpr float kSize = 48;

font::Font load(const char* relative) {
  return *font::Font::from_file(std::string("/usr/share/fonts/truetype/") + relative);
}

struct Faces {
  font::Font dejavu = load("dejavu/DejaVuMathTeXGyre.ttf");
  std::array<font::Font, 4> caladea = {load("crosextra/Caladea-Regular.ttf"), load("crosextra/Caladea-Italic.ttf"),
                                       load("crosextra/Caladea-Bold.ttf"), load("crosextra/Caladea-BoldItalic.ttf")};
  math::MathContext cambria =
      math::testing::cambria_context(dejavu, {&caladea[0], &caladea[1], &caladea[2], &caladea[3]});
  math::MathContext cambria_math = math::testing::cambria_math_context(dejavu);
};

const Faces& faces() {
  static const Faces f;
  return f;
}

const math::MathContext& context(std::int64_t kind) { return kind == 0 ? faces().cambria : faces().cambria_math; }

void BM_QuadraticParseAndTypeset(benchmark::State& state) {
  const math::MathContext& c = context(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(math::typeset(kQuadratic, c, kSize));
}
BENCHMARK(BM_QuadraticParseAndTypeset)->Arg(0)->Arg(1);

void BM_QuadraticTypesetOnly(benchmark::State& state) {
  const math::MathContext& c = context(state.range(0));
  const math::List tree = math::parse(kQuadratic);
  for (auto _ : state) benchmark::DoNotOptimize(math::layout_list(tree, c, kSize, {}));
}
BENCHMARK(BM_QuadraticTypesetOnly)->Arg(0)->Arg(1);

std::vector<std::string> generated_texts() {
  std::vector<std::string> texts;
  for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
    math::testing::TreeOptions o{.seed = seed, .max_atoms = 6, .max_depth = 3};
    texts.push_back(math::edit::list_to_latex(math::testing::generate_tree(o)));
  }
  return texts;
}

void BM_GeneratedFormulas(benchmark::State& state) {
  const std::vector<std::string> texts = generated_texts();
  const math::MathContext& c = context(state.range(0));
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(math::typeset(text, c, kSize));
  }
}
BENCHMARK(BM_GeneratedFormulas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same formulas already read: the typesetter's share.
void BM_GeneratedFormulasLayoutOnly(benchmark::State& state) {
  std::vector<math::List> trees;
  std::size_t atoms = 0;
  for (const std::string& text : generated_texts()) {
    trees.push_back(math::parse(text));
    atoms += trees.back().size();
  }
  const math::MathContext& c = context(state.range(0));
  std::size_t glyphs = 0;
  for (auto _ : state) {
    glyphs = 0;
    for (const math::List& tree : trees) glyphs += math::layout_list(tree, c, kSize, {}).glyphs.size();
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_GeneratedFormulasLayoutOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Per-item rates: items/s (atoms, cells or levels) should not fall as the
// input grows where the drawing grows alike; "drawn" counts what the layout
// emits (glyphs, rules, caret stops), which for deep nests grows faster than
// the levels (the fences around them get taller and take more pieces).
void run_tree(benchmark::State& state, const math::List& tree, std::int64_t items) {
  std::size_t drawn = 0;
  for (auto _ : state) {
    const math::MathLayout l = math::layout_list(tree, faces().cambria, kSize, {});
    drawn = l.glyphs.size() + l.rules.size() + l.carets.size();
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["drawn"] = static_cast<double>(drawn);
  state.counters["drawn_per_second"] =
      benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LongList(benchmark::State& state) { run_tree(state, math::testing::long_list(state.range(0)), state.range(0)); }
BENCHMARK(BM_LongList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SquareMatrix(benchmark::State& state) {
  run_tree(state, math::testing::square_matrix(state.range(0)), state.range(0) * state.range(0));
}
BENCHMARK(BM_SquareMatrix)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_DeepNest(benchmark::State& state) {
  run_tree(state, math::testing::deep_nest(state.range(0)), state.range(0));
}
BENCHMARK(BM_DeepNest)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
