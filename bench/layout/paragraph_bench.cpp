// Paragraph layout over the generated 300-page document: every paragraph of
// the body, the table cells, the header and the footer laid into a block,
// as the document pass and the table and header layouts will. Items report
// characters of the document text laid out per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "debian_faces.h"
#include "layout/paragraph.h"
#include "udf_model/testing/doc_generator.h"

namespace {

struct Placed {
  const udf_model::Paragraph* paragraph;
  udf_model::Offset start;
};

void collect(const std::vector<udf_model::Element>& elements, std::vector<Placed>& out) {
  for (const udf_model::Element& e : elements) {
    if (const auto* p = e.paragraph()) {
      out.push_back({p, p->inlines.empty() ? 0 : p->inlines.front().start()});
    } else if (const auto* t = e.table()) {
      for (const auto& row : t->rows) {
        for (const auto& cell : row.cells) collect(cell.children, out);
      }
    } else if (const auto* c = e.container()) {
      collect(c->children, out);
    }
  }
}

void BM_LayoutParagraphs300Pages(benchmark::State& state) {
  const bench_layout::DebianFaces& faces = bench_layout::debian_faces();
  static const udf_model::Document doc = udf_model::testing::generate_pages(300, 1);
  std::vector<Placed> paragraphs;
  collect(doc.elements, paragraphs);
  std::size_t chars = 0;
  for (const Placed& p : paragraphs) {
    for (const auto& in : p.paragraph->inlines) chars += std::min(in.end(), doc.text.size()) - std::min(in.start(), doc.text.size());
  }

  const layout::LayoutOptions options;
  layout::ParagraphScratch scratch;
  layout::Block block;
  std::size_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    for (const Placed& p : paragraphs) {
      block.runs.clear();
      block.rules.clear();
      block.caret_stops.clear();
      block.images.clear();
      block.borders.clear();
      block.line_marks.clear();
      block.height = 0;
      layout::layout_paragraph_into(block, *p.paragraph, doc.text, faces, 42.52f, 552.76f, options, p.start, "", 0,
                                    scratch);
      lines += block.line_marks.size();
      benchmark::DoNotOptimize(block.runs.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * chars));
  state.counters["paragraphs"] = static_cast<double>(paragraphs.size());
  state.counters["chars"] = static_cast<double>(chars);
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LayoutParagraphs300Pages)->Unit(benchmark::kMillisecond);

// One paragraph of N two-letter runs, each in a style of its own: the cost
// of interning grows with N, not with its square.
void BM_LayoutParagraphOfDistinctStyles(benchmark::State& state) {
  const bench_layout::DebianFaces& faces = bench_layout::debian_faces();
  const auto runs = static_cast<std::size_t>(state.range(0));
  udf_model::Paragraph p;
  std::u32string text;
  for (std::size_t i = 0; i < runs; ++i) {
    udf_model::CharStyle style;
    style.foreground = udf_model::Color(static_cast<std::uint32_t>(i));
    p.inlines.push_back(udf_model::Inline{udf_model::Inline::Run{style, text.size(), 3, {}}});
    text += U"ab ";
  }
  const layout::LayoutOptions options;
  layout::ParagraphScratch scratch;
  for (auto _ : state) {
    layout::Block block;
    layout::layout_paragraph_into(block, p, text, faces, 42.52f, 552.76f, options, 0, "", 0, scratch);
    benchmark::DoNotOptimize(block.runs.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * runs));
}
BENCHMARK(BM_LayoutParagraphOfDistinctStyles)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
