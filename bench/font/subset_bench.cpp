// Subsetting for PDF export, which runs for every embedded face of every
// export: Liberation Serif cut down to the glyphs of a 20-page Turkish
// document (fonts-liberation2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "base/utf8.h"
#include "font/font.h"
#include "font/subset.h"

namespace {

const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

std::optional<font::Font> load_serif() {
  std::ifstream in(kSerif, std::ios::binary);
  if (!in) return std::nullopt;
  auto face = font::Font::parse(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  if (!face) return std::nullopt;
  return std::move(face).value();
}

// About 20 pages of court prose: 60 000 characters.
std::u32string document_text() {
  const std::string paragraph =
      "Davacı vekili dilekçesinde, müvekkilinin 12.03.2021 tarihinde işyerinden haksız olarak çıkarıldığını, "
      "kıdem ve ihbar tazminatı ile ödenmeyen ücret alacaklarının faiziyle birlikte tahsilini istemiştir. "
      "Davalı şirket, iş akdinin geçerli nedenle feshedildiğini, İstanbul'daki şubenin kapandığını ve "
      "çalışanlara önceden bildirim yapıldığını savunmuştur. Mahkemece toplanan delillere göre; tanık "
      "beyanları, SGK kayıtları ve bilirkişi raporu (Ek-3) birlikte değerlendirilmiş, ÇALIŞMA SÜRESİ ile "
      "ÜCRET miktarı hakkında oluşan çelişki giderilmiştir. Öğle arası, hafta sonu ve genel tatil günlerinde "
      "yapılan çalışmaların karşılığı ödenmemiş; ĞÜŞİÖÇ harfleri de metinde yer almaktadır. Toplam: 45.678,90 ₺ "
      "[HMK m. 297/ç], \"kesin\" & %9 faiz — 1/2 oranında.\n";
  const std::u32string unit = base::decode_utf8(paragraph);
  std::u32string text;
  while (text.size() < 60000) text += unit;
  return text;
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
  const auto face = load_serif();
  if (!face) {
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
  const auto face = load_serif();
  if (!face) {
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
