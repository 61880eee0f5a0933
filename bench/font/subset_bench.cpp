// Subsetting for PDF export, which runs for every embedded face of every
// export: Liberation Serif cut down to the glyphs of a 20-page Turkish
// document (fonts-liberation2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support/court_prose.h"
#include "font/font.h"
#include "font/subset.h"

namespace {

const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// About 20 pages of court prose: 60 000 characters.
std::u32string document_text() {
  return bench_support::repeat_to_length(
      std::string(bench_support::kCourtProse) +
          "Öğle arası, hafta sonu ve genel tatil günlerinde yapılan çalışmaların karşılığı ödenmemiş; "
          "ĞÜŞİÖÇ harfleri de metinde yer almaktadır. Toplam: 45.678,90 ₺ [HMK m. 297/ç], \"kesin\" & %9 "
          "faiz — 1/2 oranında.\n",
      60000);
}

// The distinct glyphs of the text, as the PDF writer collects them.
std::vector<font::GlyphId> used_glyphs(const font::Font& face, const std::u32string& text) {
  std::vector<font::GlyphId> glyphs;
  for (char32_t ch : text) glyphs.push_back(face.glyph_for_char(ch).value_or(0));
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  return glyphs;
}

void BM_SubsetTurkishDocument(benchmark::State& state) {
  const auto face = font::Font::from_file(kSerif);
  if (!face.ok()) {
    state.SkipWithError("font file missing");
    return;
  }
  const auto glyphs = used_glyphs(*face, document_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto subset = font::subset_glyf(*face, glyphs, true);
    bytes = subset ? subset->size() : 0;
    benchmark::DoNotOptimize(subset);
  }
  state.counters["glyphs"] = static_cast<double>(glyphs.size());
  state.counters["subset_bytes"] = static_cast<double>(bytes);
  state.counters["face_bytes"] = static_cast<double>(face->data().size());
}
BENCHMARK(BM_SubsetTurkishDocument)->Unit(benchmark::kMicrosecond);

// The same with the writer's whole job for the face: collecting the glyphs
// of every character first.
void BM_CollectAndSubsetTurkishDocument(benchmark::State& state) {
  const auto face = font::Font::from_file(kSerif);
  if (!face.ok()) {
    state.SkipWithError("font file missing");
    return;
  }
  const std::u32string text = document_text();
  for (auto _ : state) {
    auto subset = font::subset_glyf(*face, used_glyphs(*face, text), true);
    benchmark::DoNotOptimize(subset);
  }
}
BENCHMARK(BM_CollectAndSubsetTurkishDocument)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
