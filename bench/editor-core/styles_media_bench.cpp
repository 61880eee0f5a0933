// A picture inserted at the start of the body and a named style that every
// body paragraph uses deleted, each with its undo, on generated documents of
// 75, 150 and 300 pages (so that the growth with the size shows).
//   build/bench/editor-core/bench_editor_core --benchmark_filter='Picture|DeleteStyle'
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "editor_core/editor.h"
#include "editor_core/media.h"
#include "editor_core/named_styles.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using editor_core::Editor;

const udf_model::Document& document(int pages) {
  static std::map<int, std::unique_ptr<udf_model::Document>> docs;
  auto& doc = docs[pages];
  if (!doc) doc = std::make_unique<udf_model::Document>(udf_model::testing::generate_pages(pages));
  return *doc;
}

void BM_PictureAtStartWithUndo(benchmark::State& state) {
  Editor ed(document(static_cast<int>(state.range(0))));
  const auto start = ed.body_caret_bounds();
  for (auto _ : state) {
    ed.set_caret(start ? start->first : 0);
    editor_core::insert_image_exact(ed, "iVBORw0KGgo=", 120.0f, 80.0f);
    ed.undo();
  }
}

void BM_DeleteStyleUsedEverywhereWithUndo(benchmark::State& state) {
  Editor ed(document(static_cast<int>(state.range(0))));
  editor_core::add_style(ed, "Gövde", "Gövde metni", {{"size", "13"}, {"family", "Arial"}});
  const auto body = ed.body_caret_bounds();
  ed.set_selection(body ? body->first : 0, body ? body->second : ed.doc.text.size());
  editor_core::apply_paragraph_resolver(ed, "Gövde");
  for (auto _ : state) {
    editor_core::delete_style(ed, "Gövde");
    ed.undo();
  }
}

BENCHMARK(BM_PictureAtStartWithUndo)->Arg(75)->Arg(150)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteStyleUsedEverywhereWithUndo)->Arg(75)->Arg(150)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
