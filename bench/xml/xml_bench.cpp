// Pull reading of a 10 MB content.xml, beside expat on the same bytes.
#include <benchmark/benchmark.h>
#include <expat.h>

#include "sample_documents.h"
#include "xml/reader.h"

namespace {

const std::string& document() {
  static const std::string doc = xml_test::content_xml(10 << 20);
  return doc;
}

// Every event, as a reader that only looks at names would see them.
void BM_ReadEvents(benchmark::State& state) {
  for (auto _ : state) {
    xml::Reader reader(document());
    std::size_t events = 0;
    for (;;) {
      const auto e = reader.next();
      if (!e.ok()) state.SkipWithError("read failed");
      if (!e.ok() || e->kind == xml::EventKind::end_of_input) break;
      ++events;
    }
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

// Every event with every attribute value and text decoded into strings, as
// the document reader builds its attribute maps.
void BM_ReadAndDecode(benchmark::State& state) {
  for (auto _ : state) {
    xml::Reader reader(document());
    std::size_t bytes = 0;
    for (;;) {
      const auto e = reader.next();
      if (!e.ok()) state.SkipWithError("read failed");
      if (!e.ok() || e->kind == xml::EventKind::end_of_input) break;
      for (const auto& a : e->attributes) bytes += a.value().size();
      if (e->kind == xml::EventKind::text) bytes += e->text().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void BM_Expat(benchmark::State& state) {
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    std::size_t events = 0;
    XML_SetUserData(parser, &events);
    XML_SetElementHandler(
        parser, [](void* d, const XML_Char*, const XML_Char**) { ++*static_cast<std::size_t*>(d); },
        [](void* d, const XML_Char*) { ++*static_cast<std::size_t*>(d); });
    if (XML_Parse(parser, document().data(), static_cast<int>(document().size()), 1) != XML_STATUS_OK)
      state.SkipWithError("expat failed");
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

}  // namespace

BENCHMARK(BM_ReadEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
