// Formulas in documents through the engine's calls, with the font set the
// engine module builds (the page's faces, Caladea as "Cambria" and DejaVu
// Math TeX Gyre as "Cambria Math"). Goals, natively:
//   converting 1 000 typical `$...$` passages of a generated 100-page
//   document at 12 pt: 2 s, as one undo step and one relayout;
//   inserting a formula into the generated 300-page document: 5 ms, plus
//   the relayout (timed apart).
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "editor_wasm/engine.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

std::vector<std::uint8_t> read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void add_faces(editor_wasm::Engine& engine) {
  std::ifstream list(std::string(TAVRIN_SOURCE_DIR) + "/lib/snapshot/tests/render_faces.txt");
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string family, bold, italic, file;
    std::getline(fields, family, '|');
    std::getline(fields, bold, '|');
    std::getline(fields, italic, '|');
    std::getline(fields, file, '|');
    engine.add_font(family, bold == "1", italic == "1", read("/usr/share/fonts/truetype/" + file));
  }
  const char* const styles[4] = {"Regular", "Italic", "Bold", "BoldItalic"};
  for (int i = 0; i < 4; ++i) {
    engine.add_font("Cambria", i >= 2, i % 2 == 1,
                    read(std::string("/usr/share/fonts/truetype/crosextra/Caladea-") + styles[i] + ".ttf"));
  }
  engine.add_font("Cambria Math", false, false, read("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf"));
  engine.build_fonts();
}

std::vector<std::uint8_t> generated(std::size_t pages) {
  auto bytes = udf_io::write::write_udf(udf_model::testing::generate_pages(pages, 1));
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// The generated 100-page document with 1 000 passages typed into its body,
// every tenth alone on a line of its own.
const std::vector<std::uint8_t>& with_passages() {
  static const std::vector<std::uint8_t> bytes = [] {
    static constexpr std::array<const char*, 8> formulas = {
        "$x^2$",          "$\\frac{a}{b}$",         "$\\sqrt{2}$",     "$a_i + b_i$",
        "$$\\sum_{i=1}^{n} i$$", "$\\alpha \\leq \\beta$", "$e^{i\\pi}+1=0$", "$(a+b)^2$"};
    editor_wasm::Engine engine;
    add_faces(engine);
    engine.open(generated(100));
    engine.set_relayout_deferred(true);
    const std::int32_t length = static_cast<std::int32_t>(engine.state_for_tests()->editor.doc.text.size());
    for (int i = 999; i >= 0; --i) {
      engine.set_caret(static_cast<std::int32_t>(static_cast<std::int64_t>(length) * i / 1000));
      const std::string passage = formulas[static_cast<std::size_t>(i) % formulas.size()];
      engine.insert(i % 10 == 0 ? "\n" + passage + "\n" : " " + passage + " ");
    }
    engine.set_relayout_deferred(false);
    return engine.save_fast();
  }();
  return bytes;
}

void BM_ConvertDollarMath(benchmark::State& state) {
  editor_wasm::Engine engine;
  add_faces(engine);
  const auto& bytes = with_passages();
  std::int32_t converted = 0;
  std::size_t found = 0, convertible = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine.open(bytes);
    found = engine.state_for_tests()->editor.dollar_math_spans().size();
    convertible = engine.state_for_tests()->editor.convertible_dollar_spans().size();
    state.ResumeTiming();
    converted = engine.convert_dollar_math(1);
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["convertible"] = static_cast<double>(convertible);
  state.counters["converted"] = converted;
  state.counters["undo_entries"] = static_cast<double>(engine.state_for_tests()->editor.undo_count());
  state.counters["pages"] = engine.n_pages();
}
BENCHMARK(BM_ConvertDollarMath)->Unit(benchmark::kMillisecond)->Iterations(3);

editor_wasm::Engine& long_document() {
  static editor_wasm::Engine* engine = [] {
    auto* e = new editor_wasm::Engine();
    add_faces(*e);
    e->open(generated(300));
    e->set_caret(static_cast<std::int32_t>(e->state_for_tests()->editor.doc.text.size() / 2));
    return e;
  }();
  return *engine;
}

// The insertion alone (the formula's image and the editing step), the
// relayout deferred and then timed on its own.
void BM_InsertFormula300Pages(benchmark::State& state) {
  editor_wasm::Engine& engine = long_document();
  engine.set_relayout_deferred(true);
  for (auto _ : state) {
    engine.insert_formula("x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}");
    state.PauseTiming();
    engine.undo();
    state.ResumeTiming();
  }
  engine.set_relayout_deferred(false);
  state.counters["pages"] = engine.n_pages();
}
BENCHMARK(BM_InsertFormula300Pages)->Unit(benchmark::kMillisecond);

void BM_InsertFormulaRelayout300Pages(benchmark::State& state) {
  editor_wasm::Engine& engine = long_document();
  engine.set_relayout_deferred(true);
  for (auto _ : state) {
    state.PauseTiming();
    engine.insert_formula("x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}");
    state.ResumeTiming();
    engine.relayout_now();
    state.PauseTiming();
    engine.undo();
    engine.relayout_now();
    state.ResumeTiming();
  }
  engine.set_relayout_deferred(false);
}
BENCHMARK(BM_InsertFormulaRelayout300Pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
