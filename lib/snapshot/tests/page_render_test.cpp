// The page renderer on small hand-made pages: canvas size and page edge,
// rounding of every drawable, painting order, bands that equal the rows of
// the whole page, and whole-page images.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "png_file.h"
#include "render_support.h"
#include "snapshot/background.h"
#include "snapshot/base64.h"
#include "snapshot/image_scale.h"
#include "snapshot/image_encoding.h"
#include "snapshot/page_render.h"
#include "snapshot/strip_signatures.h"

namespace {

using snapshot::Canvas;
using snapshot::GlyphCache;
using snapshot::Rgb;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kEdge{180, 180, 180};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

layout::LayoutResult one_page(float width, float height, layout::Page page = {}) {
  layout::LayoutResult result;
  result.page_width = width;
  result.page_height = height;
  result.pages.push_back(std::move(page));
  return result;
}

Canvas render(const layout::LayoutResult& layout, float scale, std::int32_t first_row, std::int32_t end_row) {
  GlyphCache cache;
  return snapshot::render_page_region(layout.pages[0], layout, render_test::debian_fonts(), scale, cache, first_row,
                                      end_row);
}

Canvas render_whole(const layout::LayoutResult& layout, float scale) {
  return render(layout, scale, 0, static_cast<std::int32_t>(snapshot::page_rows(layout, scale)));
}

// Whether the band holds exactly the rows of the whole page from `first`.
bool same_rows(const Canvas& band, const Canvas& whole, std::uint32_t first) {
  if (band.width() != whole.width() || first + band.height() > whole.height()) return false;
  const std::size_t stride = std::size_t{whole.width()} * 3;
  return std::equal(band.pixels().begin(), band.pixels().end(), whole.pixels().begin() + first * stride);
}

// A run of `text` in Times New Roman, glyphs 0.5 em apart.
// Pixels of row y, columns x0 .. x1 − 1, whose given channel is below 100:
// glyph ink over a lighter box.
std::size_t dark_in_row(const Canvas& canvas, std::uint32_t y, std::uint32_t x0, std::uint32_t x1,
                        std::uint8_t Rgb::*channel) {
  std::size_t dark = 0;
  for (std::uint32_t x = x0; x < x1; ++x) dark += canvas.at(x, y).*channel < 100;
  return dark;
}

layout::GlyphRun run_of(std::u32string_view text, float x, float baseline, float size, std::uint32_t color) {
  const font::Font& face = render_test::debian_fonts().select("Times New Roman", false, false);
  layout::GlyphRun run;
  run.family = "Times New Roman";
  run.size = size;
  run.baseline = baseline;
  run.color = color;
  for (const char32_t c : text) {
    run.glyphs.push_back({layout::kNoOffset, x, size * 0.5f, face.glyph_for_char(c).value_or(0)});
    x += size * 0.5f;
  }
  return run;
}

// Whether the rectangle of columns [c0, c1) and rows [r0, r1) has exactly
// `inside`, and its one-pixel frame around it does not.
void expect_box(const Canvas& canvas, std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1, Rgb inside) {
  for (std::int64_t r = r0 - 1; r <= r1; ++r) {
    for (std::int64_t c = c0 - 1; c <= c1; ++c) {
      if (!canvas.contains(c, r)) continue;
      const bool in = r >= r0 && r < r1 && c >= c0 && c < c1;
      const Rgb got = canvas.at(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
      if (in) {
        ASSERT_EQ(got, inside) << "inside at column " << c << ", row " << r;
      } else {
        ASSERT_NE(got, inside) << "outside at column " << c << ", row " << r;
      }
    }
  }
}

TEST(PageRender, CanvasSizeAndPageEdge) {
  struct Case {
    float scale;
    std::uint32_t width, height;
  };
  const Case kCases[] = {{1.0f, 596, 842}, {0.3f, 179, 253}, {2.0f, 1191, 1684}};
  const layout::LayoutResult a4 = one_page(595.28f, 841.89f);
  for (const Case& c : kCases) {
    const Canvas canvas = render_whole(a4, c.scale);
    ASSERT_EQ(canvas.width(), c.width) << c.scale;
    ASSERT_EQ(canvas.height(), c.height) << c.scale;
    for (std::uint32_t x = 0; x < c.width; ++x) {
      ASSERT_EQ(canvas.at(x, 0), kEdge);
      ASSERT_EQ(canvas.at(x, c.height - 1), kEdge);
    }
    for (std::uint32_t y = 0; y < c.height; ++y) {
      ASSERT_EQ(canvas.at(0, y), kEdge);
      ASSERT_EQ(canvas.at(c.width - 1, y), kEdge);
    }
    EXPECT_EQ(canvas.at(c.width / 2, c.height / 2), kWhite);
  }
  // A band in the middle of the page has only the side edges.
  const Canvas band = render(a4, 1.0f, 64, 128);
  EXPECT_EQ(band.height(), 64u);
  EXPECT_EQ(band.at(0, 0), kEdge);
  EXPECT_EQ(band.at(300, 0), kWhite);
  EXPECT_EQ(band.at(300, 63), kWhite);
}

TEST(PageRender, DegenerateScalesAndBandsGiveOnePixelAtLeast) {
  const layout::LayoutResult a4 = one_page(595.28f, 841.89f);
  for (const float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    const Canvas canvas = render_whole(a4, scale);
    EXPECT_EQ(canvas.width(), 1u) << scale;
    EXPECT_EQ(canvas.height(), 1u) << scale;
  }
  const Canvas empty_band = render(a4, 1.0f, 100, 100);
  EXPECT_EQ(empty_band.width(), 596u);
  EXPECT_EQ(empty_band.height(), 1u);
  // A scale that would make a page wider than any canvas gives a canvas
  // within the limits instead of exhausting memory.
  const Canvas huge = render(a4, 1.0e6f, 0, snapshot::kStripRows);
  EXPECT_EQ(huge.width(), snapshot::kMaxCanvasSide);
  EXPECT_EQ(huge.height(), snapshot::kStripRows);
}

TEST(PageRender, FillsRulesAndBordersLandOnRoundedPixels) {
  layout::Page page;
  // Shading: rows round(10.5 × 2) = 21 up to 21 + round(5.2 × 2) = 31, columns
  // cut at the page's right edge.
  page.shading.push_back({90.0f, 10.5f, 50.0f, 5.2f, 0xFF0000});
  // A 0.1 pt rule is still one pixel thick.
  page.rules.push_back({10.0f, 40.0f, 30.0f, 40.0f, 0.1f, 0x0000FF});
  // A 2 pt top border at scale 2: four rows inside the box's top edge.
  page.borders.push_back({10.0f, 50.0f, 20.0f, 10.0f, 2.0f, 0xFF0000, layout::BorderBox::kTop});
  // A border thicker than its box stays inside the box.
  page.borders.push_back({40.0f, 50.0f, 10.0f, 1.0f, 5.0f, 0x0000FF, layout::BorderBox::kAll});
  const layout::LayoutResult layout = one_page(100, 80, page);
  const Canvas canvas = render_whole(layout, 2.0f);
  ASSERT_EQ(canvas.width(), 200u);
  expect_box(canvas, 180, 21, 200, 31, kRed);  // over the page's right edge
  expect_box(canvas, 20, 80, 60, 81, kBlue);
  expect_box(canvas, 20, 100, 60, 104, kRed);
  expect_box(canvas, 80, 100, 100, 102, kBlue);
}

TEST(PageRender, HighlightBoxSpansTheRunUnderItsGlyphs) {
  layout::Page page;
  layout::GlyphRun marked = run_of(U"Ab", 20.0f, 40.0f, 20.0f, 0x000000);
  marked.highlight = 0x00FF00;
  page.runs.push_back(marked);
  layout::GlyphRun plain = run_of(U"Ab", 20.0f, 80.0f, 20.0f, 0x000000);
  plain.highlight = layout::kNoHighlight;
  page.runs.push_back(plain);
  const Canvas canvas = render_whole(one_page(100, 100, page), 1.0f);
  // From 0.8 em above the baseline (row 24) to 0.22 em below it (row 44,
  // exclusive), from the first glyph's x to the last one's end.
  const Rgb green{0, 255, 0};
  EXPECT_EQ(canvas.at(20, 24), green);
  EXPECT_EQ(canvas.at(39, 43), green);
  EXPECT_NE(canvas.at(19, 30), green);
  EXPECT_NE(canvas.at(40, 30), green);
  EXPECT_NE(canvas.at(30, 23), green);
  EXPECT_NE(canvas.at(30, 44), green);
  // Glyphs are painted over the box: the "A" has dark pixels inside it.
  EXPECT_GT(dark_in_row(canvas, 35, 20, 40, &Rgb::g), 0u);
  // No box for the run without a highlight.
  for (std::uint32_t x = 15; x < 65; ++x) EXPECT_NE(canvas.at(x, 66), green);
}

TEST(PageRender, LaterStagesPaintOverEarlierOnes) {
  // Overlays (the verification square) under shading under text under rules
  // under borders: each later one covers part of the one before.
  layout::Page page;
  page.overlays.push_back({45, 0, 10, 100, 0x0000FF});
  page.shading.push_back({0, 0, 100, 90, 0xFFFF00});
  page.runs.push_back(run_of(U"MMMM", 10.0f, 60.0f, 40.0f, 0x000000));
  page.rules.push_back({0.0f, 40.0f, 100.0f, 40.0f, 4.0f, 0xFF0000});
  page.borders.push_back({0.0f, 42.0f, 100.0f, 10.0f, 1.0f, 0x00FF00, layout::BorderBox::kTop});
  const Canvas canvas = render_whole(one_page(100, 100, page), 1.0f);
  EXPECT_EQ(canvas.at(50, 95), kBlue);                // the overlay alone
  EXPECT_EQ(canvas.at(50, 10), (Rgb{255, 255, 0}));   // the shading over the overlay
  EXPECT_EQ(canvas.at(5, 10), (Rgb{255, 255, 0}));    // shading alone
  EXPECT_GT(dark_in_row(canvas, 50, 10, 45, &Rgb::r), 0u);  // text over the shading
  EXPECT_EQ(canvas.at(12, 41), kRed);                 // the rule over the M
  EXPECT_EQ(canvas.at(12, 42), (Rgb{0, 255, 0}));     // the border over the rule
  EXPECT_EQ(canvas.at(50, 41), kRed);                 // the rule over the overlay
}

// A PNG picture of one colour, as base64 text.
std::string solid_png(std::uint32_t w, std::uint32_t h, Rgb colour) {
  Canvas canvas(w, h);
  canvas.fill_rect(0, 0, w, h, colour);
  return snapshot::base64_encode(snapshot::encode_png_rgb(canvas));
}

bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1; }

TEST(PageRender, PicturesAndBackgroundsFillTheirRoundedBoxes) {
  layout::Page page;
  layout::PageBackground bg;
  bg.source.value = layout::BgSource::Shared{std::make_shared<const layout::SharedBytes>(solid_png(3, 3, {0, 255, 0}))};
  bg.x = 50;
  bg.y = 5.2f;
  bg.w = 40;
  bg.h = 20;
  page.background = bg;
  page.shading.push_back({60, 10, 10, 5, 0x0000FF});                    // over the background
  page.images.push_back({solid_png(4, 4, kRed), std::nullopt, 10.4f, 10, 20, 9.6f});
  page.images.push_back({"bu bir resim değil", std::nullopt, 10, 40, 20, 10});  // does not decode
  page.runs.push_back(run_of(U"MM", 12, 19, 10, 0x000000));             // over the picture
  const Canvas canvas = render_whole(one_page(100, 60, page), 1.0f);
  // The background from column 50 and row 5 (round(5.2)), 40 × 20 pixels.
  EXPECT_TRUE(near(canvas.at(50, 5), {0, 255, 0}));
  EXPECT_TRUE(near(canvas.at(89, 24), {0, 255, 0}));
  EXPECT_EQ(canvas.at(49, 10), kWhite);
  EXPECT_EQ(canvas.at(70, 25), kWhite);
  EXPECT_EQ(canvas.at(65, 12), kBlue);
  // The picture over columns 10 to 29 and rows 10 to 19, text over it.
  EXPECT_TRUE(near(canvas.at(10, 10), kRed));
  EXPECT_TRUE(near(canvas.at(29, 19), kRed));
  EXPECT_EQ(canvas.at(9, 12), kWhite);
  EXPECT_EQ(canvas.at(30, 12), kWhite);
  EXPECT_EQ(canvas.at(20, 20), kWhite);
  EXPECT_GT(dark_in_row(canvas, 17, 12, 22, &Rgb::r), 0u);
  // The picture that does not decode leaves its box white.
  for (std::uint32_t x = 10; x < 30; ++x) EXPECT_EQ(canvas.at(x, 45), kWhite);
}

TEST(PageRender, BarcodesPaintOnlyInsideTheirBox) {
  layout::Page page;
  page.images.push_back({"", std::string("TAVRIN-16"), 5, 10, 90, 44});
  const Canvas full = render_whole(one_page(100, 80, page), 1.0f);
  // Bars from row 10 for 30 pt; the caption below them, within 44 pt.
  EXPECT_EQ(full.at(9, 9), kWhite);
  std::size_t bars = 0, caption = 0;
  for (std::uint32_t x = 5; x < 95; ++x) {
    bars += full.at(x, 20) == Rgb{0, 0, 0};
    for (std::uint32_t y = 41; y < 54; ++y) caption += full.at(x, y) != kWhite;
  }
  EXPECT_GT(bars, 20u);
  EXPECT_GT(caption, 20u);
  // A box too short for the caption cuts it off rather than letting it
  // spill into rows the box's strips do not cover.
  page.images[0].h = 32;
  const Canvas cut = render_whole(one_page(100, 80, page), 1.0f);
  for (std::uint32_t y = 42; y < 79; ++y) {
    for (std::uint32_t x = 1; x < 99; ++x) ASSERT_EQ(cut.at(x, y), kWhite) << x << ", " << y;
  }
  EXPECT_EQ(full.at(50, 20), cut.at(50, 20));
}

TEST(PageRender, BackgroundsThatGiveNoPictureLeaveThePageWhite) {
  const layout::LayoutResult blank = one_page(100, 60);
  const Canvas expected = render_whole(blank, 1.0f);
  for (const layout::BgSource& source :
       {layout::BgSource{layout::BgSource::Shared{std::make_shared<const layout::SharedBytes>("@@@@ bozuk")}},
        layout::BgSource{layout::BgSource::Shared{}},
        layout::BgSource{layout::BgSource::Inline{"resources/modules/bilinmeyen/1.png"}}}) {
    layout::Page page;
    page.background = layout::PageBackground{source, 0, 0, 100, 60};
    EXPECT_EQ(render_test::first_difference(render_whole(one_page(100, 60, page), 1.0f), expected), -1);
  }
}

TEST(PageRender, RegistryNumberIsRepeatedOnlyWhenTheLayoutCarriesOne) {
  layout::LayoutResult layout = one_page(200, 200);
  layout.sicil_alpha = 0.5f;
  const Canvas without = render_whole(layout, 1.0f);
  layout.sicil = "123456";
  const Canvas with = render_whole(layout, 1.0f);
  std::size_t blue = 0, other = 0;
  for (std::uint32_t y = 1; y < 199; ++y) {
    for (std::uint32_t x = 1; x < 199; ++x) {
      EXPECT_EQ(without.at(x, y), kWhite);
      const Rgb p = with.at(x, y);
      if (p == kWhite) continue;
      (p.b == 255 && p.r == p.g && p.r < 255 ? blue : other) += 1;
    }
  }
  EXPECT_GT(blue, 500u);
  EXPECT_EQ(other, 0u);
}

// A picture box far larger than the page is scaled only where it lies on
// the page: it is painted, and holds a page of pixels at most.
TEST(PageRender, PictureBeyondThePageHoldsAPageOfPixels) {
  snapshot::clear_image_caches();
  layout::Page page;
  page.images.push_back({solid_png(4, 4, {200, 30, 30}), std::nullopt, -50000, -50000, 100000, 100000});
  const Canvas canvas = render_whole(one_page(200, 300, page), 1.0f);
  EXPECT_EQ(canvas.at(100, 150), (Rgb{200, 30, 30}));
  const auto stats = snapshot::image_cache_stats();
  EXPECT_EQ(stats.scaled_entries, 1u);
  EXPECT_LE(stats.scaled_bytes, 200u * 300u * sizeof(snapshot::ScaledPixel));
}

// Strip by strip at 6 pixels a point, an A4 page with a page-sized built-in
// background and a picture reaching past its edge: each is decoded and
// prepared once for the whole page, the background's 72 MB within the
// caches' budgets.
TEST(PageRender, EveryStripOfAPageAtSixPixelsAPointPreparesPicturesOnce) {
  if (!snapshot::bg_module_bytes("yargitay")) GTEST_SKIP() << "this build has no built-in backgrounds";
  if (snapshot::kMaxImagePixels < 3572u * 5051u) GTEST_SKIP() << "this build prepares only smaller backgrounds";
  snapshot::clear_image_caches();
  snapshot::clear_bg_caches();
  layout::Page page;
  layout::PageBackground bg;
  bg.source.value = layout::BgSource::Inline{"resources/modules/yargitay/1.png"};
  bg.w = 595.28f;
  bg.h = 841.89f;
  page.background = bg;
  page.images.push_back({solid_png(9, 5, {20, 80, 160}), std::nullopt, 500, 700, 200, 300});
  const layout::LayoutResult layout = one_page(595.28f, 841.89f, page);
  constexpr float kScale = 6.0f;
  const auto rows = static_cast<std::int32_t>(snapshot::page_rows(layout, kScale));
  GlyphCache cache;
  for (std::int32_t first = 0; first < rows; first += snapshot::kStripRows) {
    snapshot::render_page_region(layout.pages[0], layout, render_test::debian_fonts(), kScale, cache, first,
                                 std::min<std::int32_t>(first + snapshot::kStripRows, rows));
  }
  const auto pictures = snapshot::image_cache_stats();
  EXPECT_EQ(pictures.decodes, 1u);
  EXPECT_EQ(pictures.scalings, 1u);
  const auto backgrounds = snapshot::bg_cache_stats();
  EXPECT_EQ(backgrounds.decodes, 1u);
  EXPECT_EQ(backgrounds.scalings, 1u);
  EXPECT_EQ(backgrounds.scaled_bytes, 3572u * 5051u * 4u);
}

TEST(PageRender, BandsEqualTheRowsOfTheWholePage) {
  layout::Page page;
  layout::PageBackground bg;
  bg.source.value = layout::BgSource::Shared{std::make_shared<const layout::SharedBytes>(solid_png(5, 7, {250, 240, 200}))};
  bg.x = 2;
  bg.y = 3;
  bg.w = 96;
  bg.h = 120;
  page.background = bg;
  page.images.push_back({solid_png(9, 5, {20, 80, 160}), std::nullopt, 60.3f, 21.7f, 30.2f, 17.9f});
  page.images.push_back({"", std::string("TAVRIN-16"), 4, 71, 80, 44});
  page.shading.push_back({5, 30.3f, 80, 40.1f, 0xCCE0FF});
  page.runs.push_back(run_of(U"Şeker İğne", 8.0f, 62.0f, 14.0f, 0x202020));
  page.runs.push_back(run_of(U"gjpqy ÇĞ", 8.0f, 95.7f, 31.0f, 0x993300));
  page.rules.push_back({8.0f, 98.0f, 90.0f, 98.0f, 0.8f, 0x993300});
  page.borders.push_back({3, 20, 94, 90, 1.5f, 0x000000, layout::BorderBox::kAll});
  page.overlays.push_back({70, 100, 20, 20, 0xFFFFFF});
  page.overlays.push_back({72, 102, 6, 3, 0x000000});
  layout::LayoutResult layout = one_page(100.3f, 130.6f, page);
  layout.sicil = "2024/123";
  layout.sicil_alpha = 0.3f;
  for (const float scale : {0.75f, 1.0f, 1.3333334f, 2.5f, 4.1666665f}) {
    const Canvas whole = render_whole(layout, scale);
    GlyphCache cache;
    for (const std::int32_t band_rows : {1, 7, 64}) {
      for (std::int32_t first = 0; first < static_cast<std::int32_t>(whole.height()); first += band_rows) {
        const std::int32_t end = std::min<std::int32_t>(first + band_rows, whole.height());
        const Canvas band = snapshot::render_page_region(layout.pages[0], layout, render_test::debian_fonts(), scale,
                                                         cache, first, end);
        ASSERT_EQ(band.height(), static_cast<std::uint32_t>(end - first));
        ASSERT_TRUE(same_rows(band, whole, first)) << "scale " << scale << ", rows " << first << " to " << end;
      }
    }
  }
}

TEST(PageRender, TextPaintsOnlyBetweenOneEmAboveAndPointFourEmBelowItsBaseline) {
  // DejaVu Sans (the Tahoma stand-in) has letters reaching 1.07 em above the
  // baseline; with the run's box starting on a strip boundary the part above
  // it is left out of the whole page as of the strips.
  const font::Font& face = render_test::debian_fonts().select("Tahoma", false, false);
  layout::GlyphRun run;
  run.family = "Tahoma";
  run.size = 50;
  run.baseline = 114;  // box from row 64
  run.glyphs.push_back({layout::kNoOffset, 10, 40, face.glyph_for_char(U'\u1EB2').value()});
  layout::Page page;
  page.runs.push_back(run);
  const layout::LayoutResult layout = one_page(100, 200, page);
  const Canvas whole = render_whole(layout, 1.0f);
  for (std::uint32_t x = 1; x < 99; ++x) ASSERT_EQ(whole.at(x, 63), kWhite) << x;
  std::size_t inked = 0;
  for (std::uint32_t x = 1; x < 99; ++x) inked += whole.at(x, 64) != kWhite;
  EXPECT_GT(inked, 0u);
  EXPECT_TRUE(same_rows(render(layout, 1.0f, 0, 64), whole, 0));
  EXPECT_TRUE(same_rows(render(layout, 1.0f, 64, 128), whole, 64));
}

TEST(PageRender, HostileValuesDrawNothingOutsideThePage) {
  layout::Page page;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  page.shading.push_back({-inf, -inf, inf, inf, 0x112233});
  page.shading.push_back({nan, nan, nan, nan, 0x112233});
  page.rules.push_back({0, 50, 1e30f, 50, 1e30f, 0x445566});
  page.borders.push_back({0, 0, 1e30f, 1e30f, 1e30f, 0x778899, layout::BorderBox::kAll});
  layout::GlyphRun run = run_of(U"x", 10, 50, 12, 0);
  run.size = 1e30f;
  page.runs.push_back(run);
  run.size = -12;
  page.runs.push_back(run);
  run.size = nan;
  page.runs.push_back(run);
  const Canvas canvas = render_whole(one_page(100, 100, page), 1.0f);
  EXPECT_EQ(canvas.width(), 100u);
  EXPECT_EQ(canvas.height(), 100u);
}

TEST(PageImages, WholePagesAsBmpAndPng) {
  layout::Page page;
  page.shading.push_back({10, 10, 20, 20, 0xFF0000});
  layout::LayoutResult layout = one_page(595.28f, 841.89f, page);
  layout.pages.push_back({});
  layout.pages.push_back({});
  GlyphCache cache;
  const auto bmp = snapshot::render_page_bmp(layout, render_test::debian_fonts(), 0, 1.0f, cache);
  ASSERT_TRUE(bmp.ok());
  EXPECT_EQ(bmp->size(), 1505550u);  // 596 × 842, rows of 1788 bytes
  const auto small = snapshot::render_page_bmp(layout, render_test::debian_fonts(), 1, 0.3f, cache);
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small->size(), 136674u);  // 179 × 253

  const auto png = snapshot::render_page_png(layout, render_test::debian_fonts(), 0, 1.0f, cache);
  ASSERT_TRUE(png.ok());
  std::string error;
  const auto decoded = snapshot_test::decode_png(*png, error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->width, 596u);
  EXPECT_EQ(decoded->height, 842u);
  const Canvas expected = render_whole(layout, 1.0f);
  EXPECT_TRUE(std::equal(decoded->pixels.begin(), decoded->pixels.end(), expected.pixels().begin()));

  for (const std::uint64_t index : {std::uint64_t{3}, std::uint64_t{1} << 40}) {
    const auto missing = snapshot::render_page_png(layout, render_test::debian_fonts(), index, 1.0f, cache);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "sayfa yok: " + std::to_string(index));
    EXPECT_FALSE(snapshot::render_page_bmp(layout, render_test::debian_fonts(), index, 1.0f, cache).ok());
  }
}

// One writer for page after page: a painted page, then an empty one (which
// must come out white, not with the canvas's leftovers), at a large scale,
// a small one and the large again; every file is the one render_page_png
// makes alone.
TEST(PageImages, OneWriterGivesTheFilesOfSeparateCalls) {
  layout::Page page;
  page.shading.push_back({10, 10, 20, 20, 0xFF0000});
  layout::LayoutResult layout = one_page(595.28f, 841.89f, page);
  layout.pages.push_back({});
  GlyphCache cache;
  snapshot::PagePngWriter writer;
  const struct {
    std::uint64_t page;
    float scale;
  } calls[] = {{0, 1.0f}, {1, 1.0f}, {0, 0.3f}, {1, 1.3f}, {0, 1.3f}};
  for (const auto& call : calls) {
    const auto alone = snapshot::render_page_png(layout, render_test::debian_fonts(), call.page, call.scale, cache);
    const auto reused = writer.page(layout, render_test::debian_fonts(), call.page, call.scale, cache);
    ASSERT_TRUE(alone.ok() && reused.ok());
    EXPECT_TRUE(std::equal(alone->begin(), alone->end(), reused->begin(), reused->end()))
        << "page " << call.page << " at " << call.scale;
  }
  const auto missing = writer.page(layout, render_test::debian_fonts(), 2, 1.0f, cache);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "sayfa yok: 2");
}

}  // namespace
