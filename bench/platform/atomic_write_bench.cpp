// The atomic writer on the disk that holds /tmp: a whole durable save
// (temporary file, its flush, rename, the folder's flush) of a typical and a
// large document, and of a small record.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_write.h"

namespace {

void BM_WriteAtomic(benchmark::State& state) {
  std::string pattern = "/tmp/tavrin-bench-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  const std::string target = (folder / "belge.udf").string();
  std::vector<std::uint8_t> content(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  for (auto _ : state) {
    auto written = tavrin_app::write_atomic(target, content);
    if (!written.ok()) state.SkipWithError(written.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteAtomic)->Arg(4 << 10)->Arg(400 << 10)->Arg(5 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
