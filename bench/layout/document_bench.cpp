// The whole document pass over generated documents of 30, 300 and 3000 A4
// pages (mixed paragraphs, lists, tables, pictures, page breaks, header and
// footer with page numbers, court-system properties), with the faces already
// loaded: the layout alone, and opening the UDF file plus the layout, as a
// document is opened. The cost should grow linearly with the page count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "debian_faces.h"
#include "layout/document.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

const udf_model::Document& document_of(std::size_t pages) {
  static std::map<std::size_t, udf_model::Document> documents;
  auto it = documents.find(pages);
  if (it == documents.end()) it = documents.emplace(pages, udf_model::testing::generate_pages(pages, 1)).first;
  return it->second;
}

void BM_LayoutDocument(benchmark::State& state) {
  const auto& faces = bench_layout::debian_faces();
  const udf_model::Document& doc = document_of(static_cast<std::size_t>(state.range(0)));
  const layout::LayoutOptions options;
  // One untimed run first: the first run of a size grows the heap to the
  // result's size, and its page faults would swamp the figure.
  std::size_t pages = layout::layout_document_with(doc, faces, options).pages.size();
  for (auto _ : state) {
    const layout::LayoutResult result = layout::layout_document_with(doc, faces, options);
    pages = result.pages.size();
    benchmark::DoNotOptimize(result.pages.data());
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["chars"] = static_cast<double>(doc.text.size());
}
BENCHMARK(BM_LayoutDocument)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

const std::vector<std::uint8_t>& udf_file_of(std::size_t pages) {
  static std::map<std::size_t, std::vector<std::uint8_t>> files;
  auto it = files.find(pages);
  if (it == files.end()) it = files.emplace(pages, udf_io::write::write_udf(document_of(pages)).value()).first;
  return it->second;
}

void BM_OpenAndLayoutDocument(benchmark::State& state) {
  const auto& faces = bench_layout::debian_faces();
  const std::vector<std::uint8_t>& bytes = udf_file_of(static_cast<std::size_t>(state.range(0)));
  const layout::LayoutOptions options;
  std::size_t pages = 0;
  auto open_and_lay = [&] {
    auto doc = udf_io::parse_udf(bytes);
    if (!doc.ok()) return std::size_t{0};
    return layout::layout_document_with(*doc, faces, options).pages.size();
  };
  pages = open_and_lay();  // untimed, as above
  if (pages == 0) state.SkipWithError("the generated file does not open");
  for (auto _ : state) {
    pages = open_and_lay();
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["udf_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_OpenAndLayoutDocument)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
