// Printing a long document at 300 dpi.
//
// PrintCommand: the whole print_with_settings command over the stashed
// document (copy, parse, layout, render, compress, send), to the built-in
// "PDF olarak kaydet" printer and, when TAVRIN_BENCH_QUEUE names a CUPS
// queue, to that queue. laid_out_s is the time from the call until the
// document is laid out (the first progress report), first_page_s until the
// first sheet has been handed to the queue (or the file), job_peak_MiB the
// resident memory the command took above what the process held before.
//
// PrintPages: the job alone over a laid-out document, on one thread and on
// the default number, into a sink that only counts; job_peak_MiB is the
// memory the job took beside the layout, which must not grow with pages.
//
//   sh bench/print/run.sh build        (starts and stops a private cupsd)
//   build/bench/print/bench_print --benchmark_filter=PrintPages
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "bridge/document_stash.h"
#include "print/printing.h"
#include "snapshot/output_load.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

namespace print = tavrin_app::print;
using Clock = std::chrono::steady_clock;

const snapshot::fontset::FontSet& system_fonts() {
  static const snapshot::fontset::FontSet set = [] {
    auto built = snapshot::fontset::FontSet::system();
    return built ? std::move(built).value() : snapshot::fontset::FontSet();
  }();
  return set;
}

const std::vector<std::uint8_t>& udf_of(std::size_t pages) {
  static std::map<std::size_t, std::vector<std::uint8_t>> files;
  auto it = files.find(pages);
  if (it == files.end()) {
    auto bytes = udf_io::write::write_udf(udf_model::testing::generate_pages(pages, 1));
    it = files.emplace(pages, bytes ? std::move(bytes).value() : std::vector<std::uint8_t>()).first;
  }
  return it->second;
}

// Kibibytes of a line of /proc/self/status ("VmRSS", "VmHWM").
double status_kib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::strtod(line.c_str() + key.size() + 1, nullptr);
  }
  return 0;
}

// Starts a new peak: the high-water mark drops to the present size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

class CountingSink final : public udf_pdf::ByteSink {
 public:
  base::Status<> write(udf_pdf::ByteSpan bytes) override {
    count += bytes.size();
    return base::Unit{};
  }
  std::uint64_t count = 0;
};

// Arguments: pages of the document; 0 the PDF printer, 1 the CUPS queue.
void BM_PrintCommand(benchmark::State& state) {
  const bool to_queue = state.range(1) == 1;
  const char* queue = std::getenv("TAVRIN_BENCH_QUEUE");
  if (to_queue && queue == nullptr) {
    state.SkipWithError("no queue: TAVRIN_BENCH_QUEUE unset (bench/print/run.sh sets it)");
    return;
  }
  // The program builds its font set at start-up, before any command.
  const snapshot::fontset::FontSet& fonts = system_fonts();
  tavrin_app::process_document_stash().replace(udf_of(static_cast<std::size_t>(state.range(0))));
  print::PrintSettings settings;
  settings.printer = to_queue ? queue : std::string(print::kPdfPrinterName);
  const std::string out = "/tmp/tavrin-print-bench-" + std::to_string(::getpid()) + ".pdf";
  if (!to_queue) settings.out_path = out;
  double laid_out = 0, first_page = 0, peak = 0;
  std::uint64_t sheets = 0;
  for (auto _ : state) {
    reset_peak();
    const double before = status_kib("VmRSS");
    const Clock::time_point start = Clock::now();
    Clock::time_point ready{}, first{};
    const auto done = print::print_with_settings(settings, fonts, [&](std::uint64_t n, std::uint64_t total) {
      if (n == 1) ready = Clock::now();
      if (n == 2) first = Clock::now();
      sheets = total;
    });
    if (!done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
    if (first == Clock::time_point{}) first = Clock::now();
    laid_out += std::chrono::duration<double>(ready - start).count();
    first_page += std::chrono::duration<double>(first - start).count();
    peak = std::max(peak, (status_kib("VmHWM") - before) / 1024);
  }
  ::unlink(out.c_str());
  tavrin_app::process_document_stash().clear();
  state.counters["sheets"] = static_cast<double>(sheets);
  state.counters["laid_out_s"] = benchmark::Counter(laid_out, benchmark::Counter::kAvgIterations);
  state.counters["first_page_s"] = benchmark::Counter(first_page, benchmark::Counter::kAvgIterations);
  state.counters["job_peak_MiB"] = peak;
}
BENCHMARK(BM_PrintCommand)
    ->ArgsProduct({{30, 300}, {0, 1}})
    ->ArgNames({"pages", "queue"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Arguments: pages of the document; render threads (0: the default).
void BM_PrintPages(benchmark::State& state) {
  const auto load = snapshot::load_and_layout(udf_of(static_cast<std::size_t>(state.range(0))), system_fonts());
  if (!load) {
    state.SkipWithError(load.error().c_str());
    return;
  }
  std::vector<std::uint32_t> job(load->layout.pages.size());
  for (std::uint32_t i = 0; i < job.size(); ++i) job[i] = i;
  const print::Sheet a4 = print::sheet_of(210, 297, 1);
  double peak = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    reset_peak();
    const double before = status_kib("VmRSS");
    CountingSink sink;
    const auto done = print::print_pages(load->layout, load->fonts, job, false, 0, a4, sink, {}, nullptr,
                                         static_cast<unsigned>(state.range(1)));
    if (!done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
    peak = std::max(peak, (status_kib("VmHWM") - before) / 1024);
    bytes = sink.count;
  }
  state.counters["sheets"] = static_cast<double>(job.size());
  state.counters["threads"] =
      static_cast<double>(state.range(1) == 0 ? print::default_render_threads() : state.range(1));
  state.counters["pdf_MiB"] = static_cast<double>(bytes) / (1024 * 1024);
  state.counters["job_peak_MiB"] = peak;
}
BENCHMARK(BM_PrintPages)
    ->ArgsProduct({{30, 300}, {1, 0}})
    ->ArgNames({"pages", "threads"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
