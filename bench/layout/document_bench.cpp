// The whole document pass over the generator's documents of about 30, 300
// and 3000 pages' worth of text (generate_pages with seed 1): mixed
// paragraphs, lists, tables, pictures, page breaks, header and footer with
// page numbers and court-system properties, on the page size and
// orientation the generator picks (with seed 1: A4 portrait for the first,
// Letter portrait for the others). They lay out to more pages than their
// names say (46, 469 and 4 774); the counters give the pages, the page size
// in points and the text's characters.
//
// - BM_LayoutDocument: the layout alone, faces loaded, in a process that has
//   laid the document out before (its heap already grown).
// - BM_OpenAndLayoutDocument: reading the UDF file plus the layout, the
//   same way: reopening a document in a running editor.
// - BM_OpenAndLayoutFreshProcess: reading the UDF file plus the layout in a
//   process that has just started and loaded its faces, as a user opening a
//   document waits for it. Each repetition is a new process; the median is
//   the figure. The steady-state figures of the largest document also pay
//   for freeing and faulting in again the large buffers of the previous
//   iteration, so its cost per page is above the smaller ones'.
//   Its counters (from the last process) split the time into the parse and
//   the layout, count the page faults taken by both, and give the heap the
//   layout result holds per page.
//
// BM_LayoutDocument's result_kib_per_page is the heap (glibc's count of
// bytes in use) that one layout result holds, per page.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_support/fresh_process.h"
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

// Bytes the heap has handed out and not taken back.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void count(benchmark::State& state, const layout::LayoutResult& result) {
  state.counters["pages"] = static_cast<double>(result.pages.size());
  state.counters["page_w_pt"] = result.page_width;
  state.counters["page_h_pt"] = result.page_height;
}

void BM_LayoutDocument(benchmark::State& state) {
  const auto& faces = bench_layout::debian_faces();
  const udf_model::Document& doc = document_of(static_cast<std::size_t>(state.range(0)));
  const layout::LayoutOptions options;
  // One untimed run first: the first run of a size grows the heap to the
  // result's size, and its page faults would swamp the figure.
  {
    const std::size_t before = heap_in_use();
    const layout::LayoutResult first = layout::layout_document_with(doc, faces, options);
    count(state, first);
    state.counters["result_kib_per_page"] =
        static_cast<double>(heap_in_use() - before) / 1024.0 / static_cast<double>(first.pages.size());
  }
  for (auto _ : state) {
    const layout::LayoutResult result = layout::layout_document_with(doc, faces, options);
    benchmark::DoNotOptimize(result.pages.data());
  }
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

// The child's side: faces and the file's bytes first, untimed; then the
// parse and the layout.
double open_fresh(const std::vector<std::string>& args) {
  if (args.size() != 1) return -1;
  const auto& faces = bench_layout::debian_faces();
  std::ifstream in(args[0], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long faults = minor_faults();
  const auto start = std::chrono::steady_clock::now();
  auto doc = udf_io::parse_udf(bytes);
  if (!doc.ok()) return -1;
  const auto parsed = std::chrono::steady_clock::now();
  const std::size_t heap = heap_in_use();
  const layout::LayoutResult result = layout::layout_document_with(*doc, faces, layout::LayoutOptions{});
  benchmark::DoNotOptimize(result.pages.data());
  const auto end = std::chrono::steady_clock::now();
  const auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
  const auto pages = static_cast<double>(result.pages.size());
  bench_support::report_fresh_figure("pages", pages);
  bench_support::report_fresh_figure("parse_ms", ms(start, parsed));
  bench_support::report_fresh_figure("layout_ms", ms(parsed, end));
  bench_support::report_fresh_figure("faults", static_cast<double>(minor_faults() - faults));
  bench_support::report_fresh_figure("result_kib_per_page", static_cast<double>(heap_in_use() - heap) / 1024.0 / pages);
  return ms(start, end);
}
TAVRIN_FRESH_TASK("open", open_fresh);

void BM_OpenAndLayoutFreshProcess(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tavrin-bench-open-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(pages) + ".udf");
  {
    const std::vector<std::uint8_t>& bytes = udf_file_of(pages);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bench_support::time_fresh_iterations(state, "open", {file.string()});
  std::filesystem::remove(file);
}
BENCHMARK(BM_OpenAndLayoutFreshProcess)
    ->Arg(30)
    ->Arg(300)
    ->Arg(3000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

TAVRIN_BENCHMARK_MAIN_WITH_FRESH_TASKS();
