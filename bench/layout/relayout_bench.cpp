// A keystroke in the generated 300-page document (generate_pages(300, 1),
// 469 laid-out pages): the edit, the relayout from what the editor reports,
// and the caret index built from the new result, as the engine runs them
// after every key. The counters give each part's mean in milliseconds.
//
// - BM_KeystrokeMidDocument/0: a typed character mid-document;
//   /1: Enter there; /2: Backspace there. The second argument: 0 builds the
//   caret index at once (the CaretIndex constructor), 1 reads the layout in
//   place (CaretIndex::in_place, as the native editor does). first_query_ms
//   is the caret of the editor's caret asked of the new index right after,
//   which with 1 builds that page's lines.
// - BM_Page1Edit: Enter on page 1 of a document of plain paragraphs (see
//   plain_pages), so every later page break moves and no page is reused:
//   the relayout's worst case. BM_Page1Whole lays the same
//   document out whole. Run them with
//   --benchmark_enable_random_interleaving=true for the ratio of the medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <utility>

#include "debian_faces.h"
#include "editor_core/editor.h"
#include "layout/caret_index.h"
#include "layout/document.h"
#include "layout/relayout.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using Clock = std::chrono::steady_clock;

// About the same amount of text in paragraphs of one style and no spacing:
// a line more on page 1 moves every later page break by one line, and no
// element starts at the same height of its page again.
udf_model::Document plain_pages() {
  udf_model::Document doc;
  doc.format_id = "1.8";
  const std::u32string sentence = U"Davacı vekili dilekçesinde müvekkilinin alacağının tahsilini talep etmiştir. ";
  for (std::size_t i = 0; i < 6000; ++i) {
    udf_model::Inline::Run run;
    run.start = doc.text.size();
    for (int k = 0; k < 2; ++k) doc.text += sentence;
    doc.text += U'\n';
    run.length = doc.text.size() - run.start;
    udf_model::Paragraph p;
    p.inlines.push_back(udf_model::Inline{std::move(run)});
    doc.elements.push_back(udf_model::Element{std::move(p)});
  }
  return doc;
}

struct Session {
  explicit Session(udf_model::Document doc, bool in_place = false) : editor(std::move(doc)) {
    result = layout::layout_document_memo(editor.doc, bench_layout::debian_faces(), options, false, memo);
    index = in_place ? layout::CaretIndex::in_place(result) : layout::CaretIndex(result);
    editor.clear_layout_touch();
  }
  explicit Session(bool in_place = false) : Session(udf_model::testing::generate_pages(300, 1), in_place) {}

  editor_core::Editor editor;
  layout::LayoutOptions options;
  layout::LayoutMemo memo;
  layout::LayoutResult result;
  layout::CaretIndex index;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_KeystrokeMidDocument(benchmark::State& state) {
  Session s(state.range(1) == 1);
  const auto& faces = bench_layout::debian_faces();
  const udf_model::Offset middle = s.editor.doc.text.size() / 2;
  double edit = 0, relayout = 0, index = 0, first_query = 0;
  std::size_t redone = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    switch (state.range(0)) {
      case 0:
        s.editor.set_caret(middle);
        s.editor.insert(U"a");
        break;
      case 1:
        s.editor.set_caret(middle);
        s.editor.press_enter();
        break;
      default:
        s.editor.set_caret(middle);
        s.editor.backspace();
        break;
    }
    const auto t1 = Clock::now();
    const layout::LayoutChange change = layout::layout_change_of(s.editor.layout_touch());
    s.editor.clear_layout_touch();
    layout::RelayoutReport report;
    s.result = layout::relayout_document(std::move(s.result), s.memo, s.editor.doc, faces, s.options, false, change,
                                         &report);
    const auto t2 = Clock::now();
    s.index = layout::CaretIndex(s.result, std::move(s.index), report);
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(s.index.caret(s.editor.caret));
    const auto t4 = Clock::now();
    edit += ms(t1 - t0);
    relayout += ms(t2 - t1);
    index += ms(t3 - t2);
    first_query += ms(t4 - t3);
    redone += report.full ? s.result.pages.size() : report.end_page - report.first_page;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["edit_ms"] = edit / n;
  state.counters["relayout_ms"] = relayout / n;
  state.counters["index_ms"] = index / n;
  state.counters["first_query_ms"] = first_query / n;
  state.counters["pages_redone"] = static_cast<double>(redone) / n;
  state.counters["pages"] = static_cast<double>(s.result.pages.size());
}
BENCHMARK(BM_KeystrokeMidDocument)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_Page1Edit(benchmark::State& state) {
  Session s(plain_pages());
  const auto& faces = bench_layout::debian_faces();
  std::size_t redone = 0;
  for (auto _ : state) {
    // Enter in the middle of the second paragraph: one line more.
    s.editor.set_caret(200);
    s.editor.press_enter();
    const layout::LayoutChange change = layout::layout_change_of(s.editor.layout_touch());
    s.editor.clear_layout_touch();
    layout::RelayoutReport report;
    s.result = layout::relayout_document(std::move(s.result), s.memo, s.editor.doc, faces, s.options, false, change,
                                         &report);
    benchmark::DoNotOptimize(s.result.pages.data());
    redone += report.full ? s.result.pages.size() : report.end_page - report.first_page;
  }
  state.counters["pages_redone"] = static_cast<double>(redone) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Page1Edit)->Unit(benchmark::kMillisecond)->Repetitions(20)->ReportAggregatesOnly(true);

void BM_Page1Whole(benchmark::State& state) {
  Session s(plain_pages());
  const auto& faces = bench_layout::debian_faces();
  for (auto _ : state) {
    s.result = layout::layout_document_with(s.editor.doc, faces, s.options);
    benchmark::DoNotOptimize(s.result.pages.data());
  }
}
BENCHMARK(BM_Page1Whole)->Unit(benchmark::kMillisecond)->Repetitions(20)->ReportAggregatesOnly(true);

}  // namespace
