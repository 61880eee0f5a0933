// Font costs that layout and rendering pay: parsing a face, mapping and
// measuring every character of a long Turkish text, outlining every glyph.
// Reads Debian's installed faces (fonts-liberation2, fonts-dejavu-core).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/utf8.h"
#include "bench_support/court_prose.h"
#include "font/font.h"
#include "shape/shape.h"

namespace {

const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A file that can't be opened gives a null pointer. BM_ParseFace tests for that itself; the other
// benchmarks hand the result straight to parse_index and test the face they get back.
font::Font::Data load(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// 100 000 characters of Turkish prose with its letters, digits and punctuation.
const std::u32string& turkish_text() {
  // Built on the first call and kept, so every benchmark measures the same characters. Callers
  // fetch it before their timed loop, which keeps the building out of the figures.
  static const std::u32string text = bench_support::repeat_to_length(
      std::string(bench_support::kCourtProse) +
          "Öğle arası, hafta sonu ve genel tatil günlerinde yapılan çalışmaların karşılığı ödenmemiş; "
          "ĞÜŞİÖÇ harfleri de metinde yer almaktadır.\n",
      100000);
  return text;
}

void BM_ParseFace(benchmark::State& state, const char* path) {
  const auto data = load(path);
  if (!data) {
    state.SkipWithError("font file missing");
    return;
  }
  // The bytes are read once, above, and each iteration parses the same buffer again, so disk reads
  // are not in the time.
  for (auto _ : state) {
    auto face = font::Font::parse_index(data, 0);
    benchmark::DoNotOptimize(face);
  }
}
BENCHMARK_CAPTURE(BM_ParseFace, liberation_serif, kSerif);
BENCHMARK_CAPTURE(BM_ParseFace, dejavu_sans, kDejaVu);

// What layout does per character: the glyph and its advance, no allocation.
void BM_MapAndMeasureTurkish(benchmark::State& state, const char* path) {
  auto face = font::Font::parse_index(load(path), 0);
  if (!face) {
    state.SkipWithError("font file missing");
    return;
  }
  const std::u32string& text = turkish_text();
  for (auto _ : state) {
    std::uint64_t width = 0;
    for (char32_t ch : text) {
      // A character the face doesn't map falls back to glyph 0, the missing-glyph shape in
      // TrueType, and is still measured, so every character costs a mapping and an advance.
      const font::GlyphId glyph = face->glyph_for_char(ch).value_or(0);
      auto advance = face->advance(glyph);
      width += advance.ok() ? *advance : 0;
    }
    // The sum is handed over so that the compiler can't drop the loop whose only result it is.
    benchmark::DoNotOptimize(width);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_MapAndMeasureTurkish, liberation_serif, kSerif);
BENCHMARK_CAPTURE(BM_MapAndMeasureTurkish, dejavu_sans, kDejaVu);

void BM_ShapeTurkish(benchmark::State& state, bool utf8) {
  auto face = font::Font::parse_index(load(kSerif), 0);
  if (!face) {
    state.SkipWithError("font file missing");
    return;
  }
  const std::u32string& text = turkish_text();
  // Encoded before timing starts: the utf8 case pays for shaping from bytes, not for producing
  // them.
  const std::string bytes = base::encode_utf8(text);
  for (auto _ : state) {
    auto glyphs = utf8 ? shape::shape_run(*face, bytes) : shape::shape_run(*face, std::u32string_view(text));
    benchmark::DoNotOptimize(glyphs);
  }
  // Both cases count characters, not bytes. Turkish letters such as ş take two bytes in UTF-8, so
  // a byte count would make the two rates incomparable.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ShapeTurkish, utf8, true);
BENCHMARK_CAPTURE(BM_ShapeTurkish, utf32, false);

void BM_OutlineEveryGlyph(benchmark::State& state) {
  auto face = font::Font::parse_index(load(kSerif), 0);
  if (!face) {
    state.SkipWithError("font file missing");
    return;
  }
  for (auto _ : state) {
    std::size_t points = 0;
    for (std::uint32_t g = 0; g < face->num_glyphs(); ++g) {
      auto outline = face->outline(static_cast<font::GlyphId>(g));
      // A glyph whose outline fails adds no points but still counts as an item below, since the
      // attempt was timed too.
      if (outline) points += outline->points().size();
    }
    benchmark::DoNotOptimize(points);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * face->num_glyphs()));
}
BENCHMARK(BM_OutlineEveryGlyph);

}  // namespace

BENCHMARK_MAIN();
