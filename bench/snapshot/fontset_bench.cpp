// Font sets read from this machine's font folders: the standard set is built
// at every start-up of the editor, a per-document set for every preview,
// print and PDF export. Both read the folders anew each time; the figures are
// warm (the files in the page cache after the first iteration).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "snapshot/font_folders.h"
#include "snapshot/fontset.h"

namespace {

using snapshot::fontset::FontSet;

// Start-up builds the set once and keeps it: releasing it is not timed.
void BM_SystemSet(benchmark::State& state) {
  for (auto _ : state) {
    auto set = FontSet::system();
    if (!set) {
      state.SkipWithError(set.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(set);
    state.PauseTiming();
    set = base::Err{std::string()};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SystemSet)->Unit(benchmark::kMillisecond);

// Only finding and describing the installed faces, without loading any.
void BM_ScanFolders(benchmark::State& state) {
  std::size_t faces = 0;
  for (auto _ : state) {
    const auto found = snapshot::fontset::scan_faces(snapshot::fontset::font_files(snapshot::fontset::font_folders()));
    faces = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_ScanFolders)->Unit(benchmark::kMillisecond);

void BM_DocumentSet(benchmark::State& state) {
  auto system = FontSet::system();
  if (!system) {
    state.SkipWithError(system.error().c_str());
    return;
  }
  const std::vector<std::string> families = {"Times New Roman", "Arial", "Calibri"};
  for (auto _ : state) {
    auto set = FontSet::load_families(families, *system);
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_DocumentSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
