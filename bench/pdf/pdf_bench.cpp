// PDF resources: zlib_compress against zlib at level 9 on the same bytes
// (page content, a font program, rows of a scanned page); one A4 picture at
// 300 dpi (2480 × 3508) written losslessly, a scanned text page and a smooth
// photograph, and the photograph reduced to 150 dpi JPEG; and the fonts of
// the generated 300-page document embedded. The pictures take seconds an
// iteration, so each runs once, and so does each of the two compression
// passes of their lossless form (Pass…), which the writer runs side by side:
//
//   build/bench/pdf/bench_pdf --benchmark_filter='Picture|Pass' 
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "font/subset.h"
#include "layout/document.h"
#include "snapshot/fontset.h"
#include "snapshot/page_render.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_pdf/compress.h"
#include "udf_pdf/font_embed.h"
#include "udf_pdf/image_xobject.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// A4 is 210 × 297 mm; at 300 dots an inch, 210 / 25.4 × 300 is about 2480 and 297 / 25.4 × 300
// about 3508.
constexpr std::uint32_t kA4Width = 2480;
constexpr std::uint32_t kA4Height = 3508;

// Keeps the three together because fonts_used needs all of them: it walks the layout's runs,
// selects faces from the fonts and looks up characters in the model's text by glyph offset.
struct Document {
  snapshot::fontset::FontSet fonts;
  udf_model::Document doc;
  layout::LayoutResult layout;
};

// Builds a document once per page count and returns a pointer into the static cache. Map nodes do
// not move on insertion, so earlier pointers stay valid. If the system font set cannot be had, the
// empty result is cached as well and the caller gets null, which it must check.
const Document* generated(std::size_t pages) {
  static std::map<std::size_t, std::optional<Document>> cache;
  auto it = cache.find(pages);
  if (it == cache.end()) {
    std::optional<Document> made;
    if (auto fonts = snapshot::fontset::FontSet::system()) {
      udf_model::Document doc = udf_model::testing::generate_pages(pages, 1);
      layout::LayoutOptions options;
      // The layout reads both the document and the fonts, so it has to be finished before they are
      // moved into the cache entry.
      layout::LayoutResult result = layout::layout_document_with(doc, *fonts, options);
      made.emplace(Document{std::move(fonts).value(), std::move(doc), std::move(result)});
    }
    it = cache.emplace(pages, std::move(made)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// The first page of the generated document as a scanner gives it: 300 dpi.
const snapshot::RgbaImage& scanned_page() {
  // Without fonts the image keeps the A4 size but has no pixels; picture() tests for that and
  // skips the benchmark.
  static const snapshot::RgbaImage image = [] {
    snapshot::RgbaImage out{kA4Width, kA4Height, {}};
    const Document* d = generated(1);
    if (d == nullptr) return out;
    snapshot::GlyphCache cache;
    // Page lengths are in points, 72 to the inch, so one point becomes about 4.17 pixels.
    const float scale = 300.0f / 72.0f;
    const snapshot::Canvas canvas = snapshot::render_page_region(
        d->layout.pages[0], d->layout, d->fonts, scale, cache, 0, static_cast<std::int32_t>(snapshot::page_rows(d->layout, scale)));
    // The canvas's own size replaces the A4 constants, so that width and height match the pixels
    // copied below.
    out.width = canvas.width();
    out.height = canvas.height();
    out.pixels.reserve(std::size_t{out.width} * out.height * 4);
    const auto rgb = canvas.pixels();
    // The canvas has three bytes a pixel and the image four, so an opaque alpha is added to each.
    for (std::size_t i = 0; i < rgb.size(); i += 3) out.pixels.insert(out.pixels.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return out;
  }();
  return image;
}

// Smooth colour fields with a little sensor noise.
const snapshot::RgbaImage& photo() {
  static const snapshot::RgbaImage image = [] {
    snapshot::RgbaImage out{kA4Width, kA4Height, {}};
    out.pixels.reserve(std::size_t{kA4Width} * kA4Height * 4);
    // A fixed seed makes the picture the same on every run, which keeps sizes and times
    // comparable.
    std::uint32_t seed = 7;
    for (std::uint32_t y = 0; y < kA4Height; ++y) {
      for (std::uint32_t x = 0; x < kA4Width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // The top three bits give 0 to 7, so the noise runs from -3.5 to 3.5. One value serves all
        // three channels of a pixel, which shifts its brightness rather than its hue.
        const double n = static_cast<double>(seed >> 29) - 3.5;
        const double fx = x / 400.0, fy = y / 500.0;
        // The clamp keeps the conversion to a byte defined. With the fields below, values stay
        // between 24.5 and 231.5, so it matters only if the amplitudes are raised.
        const auto c = [&](double v) { return static_cast<std::uint8_t>(std::clamp(v + n, 0.0, 255.0)); };
        out.pixels.insert(out.pixels.end(), {c(128 + 100 * std::sin(fx) * std::cos(fy)), c(120 + 90 * std::cos(fx + 0.7 * fy)),
                                             c(90 + 60 * std::sin(0.5 * fx + fy)), 255});
      }
    }
    return out;
  }();
  return image;
}

// A text page's content stream: a colour, font and matrix per run and its
// glyph array, as the exporter writes them.
Bytes page_content() {
  udf_pdf::Content content;
  content.op("BT");
  std::uint32_t seed = 3;
  // 45 lines of 3 runs of 24 glyphs make 3240 glyphs.
  for (int line = 0; line < 45; ++line) {
    for (int run = 0; run < 3; ++run) {
      content.number(0).number(0).number(0).op("rg").name("F" + std::to_string(run % 2)).number(12).op("Tf");
      // The last two numbers place the run: x is about 70.9, 221.4 or 371.9, and y falls from 770
      // on the first line to 61.6 on the last.
      content.number(1).number(0).number(0).number(1).number(70.86614f + run * 150.5f).number(770.0f - line * 16.1f).op("Tm");
      udf_pdf::Array glyphs = content.array();
      std::string ids;
      for (int g = 0; g < 24; ++g) {
        seed = seed * 1664525u + 1013904223u;
        // Each glyph id takes two bytes, high byte first. The high byte is zero and the low one is
        // 3 plus the top five bits of the seed, so ids run from 3 to 34.
        ids += '\0';
        ids += static_cast<char>(3 + (seed >> 27));
        // Every eighth glyph closes a string and adds a gap. As 24 is a multiple of 8, the last
        // string is written at glyph 23 and no ids are left over. TJ subtracts its numbers in
        // thousandths of the font size, so -166.67 at size 12 moves the next glyph 2 points to the
        // right.
        if (g % 8 == 7) {
          glyphs.string(udf_pdf::ByteSpan(reinterpret_cast<const std::uint8_t*>(ids.data()), ids.size()));
          glyphs.number(-166.66667f);
          ids.clear();
        }
      }
      // The array must be closed before its operator, since PDF operands come first.
      glyphs.finish();
      content.op("TJ");
    }
  }
  content.op("ET");
  return Bytes(content.bytes().begin(), content.bytes().end());
}

Bytes font_program() {
  const Document* d = generated(1);
  if (d == nullptr) return {};
  const font::Font& face = d->fonts.select("times new roman", false, false);
  std::vector<std::uint16_t> glyphs;
  // Covers U+0020 to U+017E; characters the face has no glyph for are left out of the subset.
  for (char32_t c = 0x20; c < 0x17F; ++c) {
    if (auto g = face.glyph_for_char(c)) glyphs.push_back(*g);
  }
  return font::subset_glyf(face, glyphs, true).value_or(Bytes{});
}

Bytes scan_rows() {
  const snapshot::RgbaImage& page = scanned_page();
  Bytes rgb;
  // Takes at most the first 600 rows, counted in four-byte pixels. The second condition ends the
  // loop early for a shorter or empty page.
  for (std::size_t i = 0; i < std::size_t{page.width} * 600 * 4 && i < page.pixels.size(); i += 4) {
    rgb.insert(rgb.end(), {page.pixels[i], page.pixels[i + 1], page.pixels[i + 2]});
  }
  return udf_pdf::export_::png_filter_rows(rgb, 3, page.width);
}

// The first call builds all three inputs, whichever is asked for, and does so before any timing
// loop. The kind must be 0 to 2, in the order of kInputNames, since both arrays are indexed by it
// unchecked.
const Bytes& input(int kind) {
  static const Bytes inputs[3] = {page_content(), font_program(), scan_rows()};
  return inputs[kind];
}

const char* const kInputNames[] = {"content", "font", "scan_rows"};

void BM_ZlibCompress(benchmark::State& state) {
  const Bytes& bytes = input(static_cast<int>(state.range(0)));
  state.SetLabel(kInputNames[state.range(0)]);
  std::size_t out = 0;
  for (auto _ : state) {
    const Bytes stream = udf_pdf::export_::zlib_compress(bytes);
    out = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  // The rate counts input bytes, so the two compressors can be compared on the same data;
  // out_bytes shows how small each makes it.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["out_bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_ZlibCompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SystemZlibLevel9(benchmark::State& state) {
  const Bytes& bytes = input(static_cast<int>(state.range(0)));
  state.SetLabel(kInputNames[state.range(0)]);
  // compressBound gives the largest size zlib can need, so the buffer fits any result. It is
  // allocated once outside the timing, whereas BM_ZlibCompress gets a new vector in each
  // iteration.
  Bytes stream(compressBound(bytes.size()));
  uLongf out = 0;
  for (auto _ : state) {
    // compress2 reads the capacity from this variable and overwrites it with the compressed
    // length, so it must be reset each time; otherwise the next call would see only the last
    // result's length as room.
    out = stream.size();
    compress2(stream.data(), &out, bytes.data(), bytes.size(), 9);
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["out_bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_SystemZlibLevel9)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One pass of the lossless form on its own: the colour samples of a whole
// picture, plain or PNG-filtered, through zlib_compress.
void pass(benchmark::State& state, const snapshot::RgbaImage& image, bool filtered) {
  Bytes rgb;
  rgb.reserve(image.pixels.size() / 4 * 3);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    rgb.insert(rgb.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
  }
  // Filtering happens before the loop, so the pass times the compression alone.
  if (filtered) rgb = udf_pdf::export_::png_filter_rows(rgb, 3, image.width);
  std::size_t out = 0;
  for (auto _ : state) out = udf_pdf::export_::zlib_compress(rgb).size();
  state.counters["out_bytes"] = static_cast<double>(out);
}
void BM_PassScanPlain(benchmark::State& state) { pass(state, scanned_page(), false); }
void BM_PassScanFiltered(benchmark::State& state) { pass(state, scanned_page(), true); }
void BM_PassPhotoPlain(benchmark::State& state) { pass(state, photo(), false); }
void BM_PassPhotoFiltered(benchmark::State& state) { pass(state, photo(), true); }
BENCHMARK(BM_PassScanPlain)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PassScanFiltered)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PassPhotoPlain)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PassPhotoFiltered)->Iterations(1)->Unit(benchmark::kSecond);

// Writes one picture as a PDF object. Without a target the lossless form is used; with one, the
// picture is reduced to that size as JPEG.
void picture(benchmark::State& state, const snapshot::RgbaImage& image,
             std::optional<udf_pdf::export_::ImageTarget> target) {
  if (image.pixels.empty()) {
    state.SkipWithError("no standard font set on this machine");
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    // A new sink and writer for each iteration let object number 1 be used again and keep the size
    // to a single picture.
    udf_pdf::VectorSink sink;
    udf_pdf::Writer pdf(sink);
    const auto objects = udf_pdf::export_::write_image_xobject(pdf, 1, image, target);
    benchmark::DoNotOptimize(objects);
    size = sink.bytes().size();
  }
  state.counters["file_bytes"] = static_cast<double>(size);
}

void BM_PictureLosslessScan(benchmark::State& state) { picture(state, scanned_page(), std::nullopt); }
void BM_PictureLosslessPhoto(benchmark::State& state) { picture(state, photo(), std::nullopt); }
void BM_PictureJpegPhoto150Dpi(benchmark::State& state) {
  // Half of each side of a 300 dpi page, 1240 × 1754, is 150 dpi.
  picture(state, photo(), udf_pdf::export_::ImageTarget{kA4Width / 2, kA4Height / 2});
}
// Wall time is reported because the writer runs its two compression passes side by side, and the
// main thread's processor time would not show the whole wait.
BENCHMARK(BM_PictureLosslessScan)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PictureLosslessPhoto)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PictureJpegPhoto150Dpi)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The exporter's font table for a laid-out document: per family, weight and
// slant the glyphs in order of first use, each with the first character it
// stands for.
struct FontUse {
  // Borrowed from the document's font set, so a FontUse must not outlive that document.
  const font::Font* face = nullptr;
  std::string family;
  std::vector<std::uint16_t> glyphs;
  std::vector<udf_pdf::font_embed::ToUnicodePair> pairs;
};

std::vector<FontUse> fonts_used(const Document& d) {
  // Maps a family in lower case, with weight and slant, to a position in the output. Runs that
  // differ only in the case of the family name share one entry, which keeps the spelling of the
  // first.
  std::map<std::tuple<std::string, bool, bool>, std::size_t> index;
  std::vector<FontUse> out;
  std::vector<std::vector<bool>> seen;
  for (const layout::Page& page : d.layout.pages) {
    for (const layout::GlyphRun& run : page.runs) {
      const std::string family = snapshot::fontset::lower_family_name(run.family);
      auto [it, fresh] = index.emplace(std::tuple{family, run.bold, run.italic}, out.size());
      if (fresh) {
        out.push_back({&d.fonts.select(family, run.bold, run.italic), run.family, {}, {}});
        // One flag for each 16-bit glyph id. This list grows together with the output, so one
        // index serves both.
        seen.emplace_back(65536, false);
      }
      // Taken anew for each run, after any push_back, because growth of the vector can move its
      // elements.
      FontUse& use = out[it->second];
      for (const layout::Glyph& g : run.glyphs) {
        if (seen[it->second][g.glyph]) continue;
        // Marked at first sight, so a glyph used many times is listed once, with the character at
        // its first use. If that offset lies past the text, the glyph is listed without a pair.
        seen[it->second][g.glyph] = true;
        use.glyphs.push_back(g.glyph);
        if (g.offset < d.doc.text.size()) use.pairs.push_back({g.glyph, d.doc.text[g.offset]});
      }
    }
  }
  return out;
}

void BM_EmbedFontsOf300Pages(benchmark::State& state) {
  const Document* d = generated(300);
  if (d == nullptr) {
    state.SkipWithError("no standard font set on this machine");
    return;
  }
  // Collected outside the loop, so that only the embedding is timed.
  const std::vector<FontUse> uses = fonts_used(*d);
  std::size_t bytes = 0;
  for (auto _ : state) {
    udf_pdf::VectorSink sink;
    udf_pdf::Writer pdf(sink);
    // Shared by the fonts of one file and new for the next, so no names carry over between
    // iterations.
    udf_pdf::font_embed::FontNames names;
    std::int32_t next = 3;
    for (const FontUse& use : uses) {
      udf_pdf::font_embed::embed_font(pdf, next, *use.face, use.family, use.glyphs, use.pairs, names);
      // Each font starts five object numbers after the one before: 3, 8, 13 and so on.
      next += 5;
    }
    bytes = sink.bytes().size();
  }
  state.counters["fonts"] = static_cast<double>(uses.size());
  state.counters["pages"] = static_cast<double>(d->layout.pages.size());
  state.counters["font_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EmbedFontsOf300Pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
