// The native part of Ctrl+S for a generated 300-page document: the whole
// save_udf_bytes (keyed body, picture pass, atomic write into place), and
// its two parts alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imgopt/imgopt.h"
#include "platform/atomic_write.h"
#include "shell/file_write.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

// Generated and encoded once, on the first call, then shared by the three benchmarks. A failed
// encoding gives an empty vector.
const std::vector<std::uint8_t>& document_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    auto written = udf_io::write::write_udf(udf_model::testing::generate_pages(300));
    return written.ok() ? std::move(written).value() : std::vector<std::uint8_t>{};
  }();
  return bytes;
}

struct Folder {
  std::filesystem::path path;
  Folder() {
    std::string pattern = "/tmp/tavrin-bench-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer.
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

// Puts a key before the payload: its length in bytes as four little-endian bytes, then the key,
// then the data. A key of 300 bytes starts with 2C 01 00 00.
std::vector<std::uint8_t> keyed(const std::string& key, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> body(4);
  for (int i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(key.size() >> (8 * i));
  body.insert(body.end(), key.begin(), key.end());
  body.insert(body.end(), payload.begin(), payload.end());
  return body;
}

void BM_SaveUdfBytes(benchmark::State& state) {
  Folder folder;
  // Built outside the loop, so copying the document is not timed. The key is the target path.
  const auto body = keyed((folder.path / "Dilekçe.udf").string(), document_bytes());
  for (auto _ : state) {
    auto report = tavrin_app::save_udf_bytes(body);
    if (!report) state.SkipWithError(report.error().c_str());
  }
  state.counters["bytes"] = static_cast<double>(document_bytes().size());
}
// Wall time, because waiting for the disk uses no processor time yet is part of what a save costs.
BENCHMARK(BM_SaveUdfBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PicturePass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tavrin_app::imgopt::compress_udf_images(document_bytes()));
}
BENCHMARK(BM_PicturePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AtomicWrite(benchmark::State& state) {
  Folder folder;
  // One target for all iterations: the first creates the file, the later ones replace it, as
  // saving an open document again does.
  const std::string target = (folder.path / "Dilekçe.udf").string();
  for (auto _ : state) {
    auto written = tavrin_app::write_atomic(target, document_bytes());
    if (!written.ok()) state.SkipWithError(written.error().c_str());
  }
}
BENCHMARK(BM_AtomicWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
