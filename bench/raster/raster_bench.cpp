// Rasterising the glyphs of a dense A4 page at 150 dpi (about 4 600 glyphs of
// 11 pt text, 22.9 px per em), every glyph anew as if no cache held it, with
// FreeType's unhinted FT_Render_Glyph on the same glyphs in the same run.
//
// Reading the figures: FreeType renders from the outline that FT_Load_Glyph
// leaves in its glyph slot, so its rendering cost is
// FreeType/load_render - FreeType/load; compare Tavrin/rasterize with that
// difference (the rasteriser alone, outlines read beforehand), and
// Tavrin/outline_rasterize with FreeType/load_render (outline reading
// included on both sides). BM_RatioToFreeType runs all three in turn within
// each iteration, so that a busy machine slows both sides alike, and reports
// the ratio of the first to the second (counter ratio_to_render) and of the
// outline-included costs (ratio_to_load_render).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench_support/court_prose.h"
#include "font/font.h"
#include "raster/raster.h"

namespace {

const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kSizePx = 11.0f * 150.0f / 72.0f;
constexpr std::size_t kPageChars = 5500;  // about 60 lines of 90 characters

const std::u32string& page_text() {
  static const std::u32string text = bench_support::repeat_to_length(bench_support::kCourtProse, kPageChars);
  return text;
}

// The page's glyphs in one face, spaces left out (they have no outline).
struct Page {
  std::optional<font::Font> face;
  std::vector<font::GlyphId> glyphs;
  std::vector<font::Outline> outlines;
};

const Page& page(const char* path) {
  static std::vector<std::pair<std::string, Page>> pages;
  for (const auto& [p, pg] : pages) {
    if (p == path) return pg;
  }
  Page pg;
  if (auto face = font::Font::from_file(path)) {
    pg.face = *std::move(face);
    for (const char32_t ch : page_text()) {
      if (ch == U' ') continue;
      const auto glyph = pg.face->glyph_for_char(ch);
      if (!glyph) continue;
      auto outline = pg.face->outline(*glyph);
      if (!outline) continue;
      pg.glyphs.push_back(*glyph);
      pg.outlines.push_back(*std::move(outline));
    }
  }
  pages.emplace_back(path, std::move(pg));
  return pages.back().second;
}

void count_glyphs(benchmark::State& state, const Page& pg) {
  state.counters["glyphs"] = static_cast<double>(pg.glyphs.size());
  state.counters["per_glyph"] = benchmark::Counter(static_cast<double>(pg.glyphs.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_TavrinRasterize(benchmark::State& state, const char* path) {
  const Page& pg = page(path);
  if (!pg.face) return state.SkipWithError("font file missing");
  for (auto _ : state) {
    for (const font::Outline& outline : pg.outlines) {
      raster::GlyphBitmap bitmap = raster::rasterize(outline, pg.face->units_per_em(), kSizePx);
      benchmark::DoNotOptimize(bitmap);
    }
  }
  count_glyphs(state, pg);
}

void BM_TavrinOutlineRasterize(benchmark::State& state, const char* path) {
  const Page& pg = page(path);
  if (!pg.face) return state.SkipWithError("font file missing");
  for (auto _ : state) {
    for (const font::GlyphId glyph : pg.glyphs) {
      auto outline = pg.face->outline(glyph);
      raster::GlyphBitmap bitmap = raster::rasterize(*outline, pg.face->units_per_em(), kSizePx);
      benchmark::DoNotOptimize(bitmap);
    }
  }
  count_glyphs(state, pg);
}

// FreeType with the same face file at the same pixel size, unhinted.
void free_type(benchmark::State& state, const char* path, bool render) {
  const Page& pg = page(path);
  if (!pg.face) return state.SkipWithError("font file missing");
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path, 0, &face) != 0 ||
      FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(kSizePx * 64.0f), 72, 72) != 0) {
    return state.SkipWithError("FreeType could not open the face");
  }
  for (auto _ : state) {
    for (const font::GlyphId glyph : pg.glyphs) {
      FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      if (render) FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  count_glyphs(state, pg);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

void BM_FreeTypeLoad(benchmark::State& state, const char* path) { free_type(state, path, false); }

void BM_RatioToFreeType(benchmark::State& state, const char* path) {
  const Page& pg = page(path);
  if (!pg.face) return state.SkipWithError("font file missing");
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path, 0, &face) != 0 ||
      FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(kSizePx * 64.0f), 72, 72) != 0) {
    return state.SkipWithError("FreeType could not open the face");
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, outlines{}, load{}, load_render{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const font::Outline& outline : pg.outlines) {
      raster::GlyphBitmap bitmap = raster::rasterize(outline, pg.face->units_per_em(), kSizePx);
      benchmark::DoNotOptimize(bitmap);
    }
    auto t1 = Clock::now();
    for (const font::GlyphId glyph : pg.glyphs) {
      auto outline = pg.face->outline(glyph);
      raster::GlyphBitmap bitmap = raster::rasterize(*outline, pg.face->units_per_em(), kSizePx);
      benchmark::DoNotOptimize(bitmap);
    }
    auto t2 = Clock::now();
    for (const font::GlyphId glyph : pg.glyphs) {
      FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      benchmark::DoNotOptimize(face->glyph->outline.points);
    }
    auto t3 = Clock::now();
    for (const font::GlyphId glyph : pg.glyphs) {
      FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    auto t4 = Clock::now();
    ours += t1 - t0;
    outlines += t2 - t1;
    load += t3 - t2;
    load_render += t4 - t3;
  }
  const double render = std::chrono::duration<double>(load_render - load).count();
  state.counters["ratio_to_render"] = std::chrono::duration<double>(ours).count() / render;
  state.counters["ratio_to_load_render"] =
      std::chrono::duration<double>(outlines).count() / std::chrono::duration<double>(load_render).count();
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
void BM_FreeTypeLoadRender(benchmark::State& state, const char* path) { free_type(state, path, true); }

BENCHMARK_CAPTURE(BM_TavrinRasterize, liberation_serif, kSerif)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FreeTypeLoad, liberation_serif, kSerif)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FreeTypeLoadRender, liberation_serif, kSerif)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TavrinOutlineRasterize, liberation_serif, kSerif)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RatioToFreeType, liberation_serif, kSerif)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TavrinRasterize, dejavu_sans, kDejaVu)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FreeTypeLoad, dejavu_sans, kDejaVu)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FreeTypeLoadRender, dejavu_sans, kDejaVu)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TavrinOutlineRasterize, dejavu_sans, kDejaVu)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RatioToFreeType, dejavu_sans, kDejaVu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
