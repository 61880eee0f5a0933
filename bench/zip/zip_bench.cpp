// Inflate, deflate and the Adler-32 checksum side by side with zlib on the
// same text. The corpus is what the library mostly works on: the content.xml
// of a generated document of about 300 pages' worth of text (2.9 MB of
// UDF markup with Turkish text and Base64 pictures). TAVRIN_BENCH_CORPUS
// names a folder whose files, concatenated in name order, replace it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "zip/adler32.h"
#include "zip/deflate.h"
#include "zip/inflate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads or generates the corpus on the first call and keeps it for the whole process, so later
// calls cost next to nothing and each benchmark works on the same bytes.
const Bytes& corpus() {
  static const Bytes data = [] {
    namespace fs = std::filesystem;
    const char* dir = std::getenv("TAVRIN_BENCH_CORPUS");
    if (dir == nullptr) {
      const std::string xml = udf_io::write::write_content_xml(udf_model::testing::generate_pages(300, 1));
      return Bytes(xml.begin(), xml.end());
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
    // A directory iterator gives its entries in no set order; sorting the paths makes the joined
    // corpus the same on each run.
    std::sort(files.begin(), files.end());
    Bytes out;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      // The stream buffer iterators copy raw bytes, whitespace included. A file that can't be
      // opened adds nothing.
      out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  return data;
}

// Compresses the whole input in one call to a raw deflate stream. It is timed itself in
// BM_DeflateZlib and also makes the input of both inflate benchmarks, so the two decoders read
// identical streams.
Bytes zlib_deflate(const Bytes& data, int level) {
  z_stream z{};
  // Negative window bits mean raw deflate with a 32 KB window: no zlib header and no checksum
  // trailer. The -15 in BM_InflateZlib has to match.
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings made by deflateInit2, so it is asked for after it. With that
  // much room a single Z_FINISH call can complete the stream.
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The rate counts uncompressed bytes in both directions, so inflate and deflate figures can be
// compared: ten rounds over a 2.9 MB corpus count as 29 MB, whatever the compressed size. The two
// counters hold the sizes of a single round.
void report(benchmark::State& state, std::size_t input, std::size_t output) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
  state.counters["input"] = static_cast<double>(input);
  state.counters["output"] = static_cast<double>(output);
}

void BM_InflateOurs(benchmark::State& state) {
  const Bytes stream = zlib_deflate(corpus(), 6);
  Bytes out(corpus().size());
  for (auto _ : state) {
    const auto r = zip::inflate(stream, out, zip::OutputFill::exact);
    if (r.status != zip::InflateStatus::ok) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  report(state, stream.size(), out.size());
}

void BM_InflateZlib(benchmark::State& state) {
  const Bytes stream = zlib_deflate(corpus(), 6);
  Bytes out(corpus().size());
  for (auto _ : state) {
    // Setup and teardown stay inside the timed loop, since each round decodes a complete stream
    // from a fresh state.
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH only Z_STREAM_END means that the whole stream was decoded into the buffer;
    // even Z_OK counts as a failure here.
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, stream.size(), out.size());
}

void BM_DeflateOurs(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  std::size_t size = 0;
  for (auto _ : state) {
    // The result is allocated and freed within the round, as in the zlib counterpart, so both
    // timings include it.
    const Bytes out = zip::deflate(corpus(), level);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, corpus().size(), size);
}

void BM_DeflateZlib(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  std::size_t size = 0;
  for (auto _ : state) {
    const Bytes out = zlib_deflate(corpus(), level);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, corpus().size(), size);
}

void BM_Adler32Ours(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zip::adler32(corpus()));
  report(state, corpus().size(), 4);
}

void BM_Adler32Zlib(benchmark::State& state) {
  for (auto _ : state) {
    // The leading :: picks zlib's function; 1 is the starting value of an Adler-32 sum.
    benchmark::DoNotOptimize(::adler32(1, corpus().data(), static_cast<uInt>(corpus().size())));
  }
  report(state, corpus().size(), 4);
}

}  // namespace

BENCHMARK(BM_Adler32Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Adler32Zlib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateOurs)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateZlib)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
