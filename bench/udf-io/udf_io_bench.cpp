// Opening and saving a generated 300-page document of mixed content (about
// a million characters of text): parsing its content.xml, reading and
// writing the whole file at both levels, and zlib's level-6 deflate of the
// same bytes as the measure a save is held to.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <span>
#include <string>
#include <vector>

#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const udf_model::Document& document() {
  static const udf_model::Document doc = udf_model::testing::generate_pages(300);
  return doc;
}

const std::string& content_xml() {
  static const std::string xml = udf_io::write::write_content_xml(document());
  return xml;
}

const Bytes& udf_file() {
  static const Bytes bytes = udf_io::write::write_udf(document()).value();
  return bytes;
}

void set_content_rate(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content_xml().size()));
  state.counters["content_xml_bytes"] = static_cast<double>(content_xml().size());
  state.counters["characters"] = static_cast<double>(document().text.size());
}

void BM_ParseContentXml(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = udf_io::parse_content_xml(content_xml());
    if (!doc.ok()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  set_content_rate(state);
}

// The whole open: inflate, UTF-8 check, parse, extra entries.
void BM_ParseUdf(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = udf_io::parse_udf(udf_file());
    if (!doc.ok()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  set_content_rate(state);
  state.counters["udf_bytes"] = static_cast<double>(udf_file().size());
}

void BM_WriteContentXml(benchmark::State& state) {
  for (auto _ : state) {
    std::string xml = udf_io::write::write_content_xml(document());
    benchmark::DoNotOptimize(xml);
  }
  set_content_rate(state);
}

void BM_WriteUdf(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto bytes = udf_io::write::write_udf_level(document(), level);
    benchmark::DoNotOptimize(bytes);
  }
  set_content_rate(state);
}

// zlib, raw deflate at level 6, of content.xml and every kept entry: the
// compression alone, without building the text or the archive.
void BM_ZlibLevel6(benchmark::State& state) {
  std::vector<std::span<const std::uint8_t>> inputs;
  inputs.emplace_back(reinterpret_cast<const std::uint8_t*>(content_xml().data()), content_xml().size());
  for (const auto& entry : document().extra_entries) inputs.emplace_back(entry.bytes);
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto input : inputs) {
      z_stream z{};
      deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      Bytes out(deflateBound(&z, input.size()));
      z.next_in = const_cast<Bytef*>(input.data());
      z.avail_in = static_cast<uInt>(input.size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_FINISH);
      total += z.total_out;
      deflateEnd(&z);
    }
    benchmark::DoNotOptimize(total);
  }
  set_content_rate(state);
}

}  // namespace

BENCHMARK(BM_ParseContentXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseUdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteContentXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUdf)->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel6)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
