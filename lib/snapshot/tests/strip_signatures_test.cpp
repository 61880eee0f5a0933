// Strip signatures: how a page is cut into strips, which strips each item is
// filed under, and that a change of any drawn field changes exactly the
// strips the item touches while changes of what is not drawn change none.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "layout/siphash.h"
#include "snapshot/canvas.h"
#include "snapshot/strip_signatures.h"

namespace {

using snapshot::strip_signatures;

layout::LayoutResult sized(float height) {
  layout::LayoutResult result;
  result.page_width = 400;
  result.page_height = height;
  result.pages.emplace_back();
  return result;
}

std::set<std::size_t> changed(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  std::set<std::size_t> out;
  EXPECT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) out.insert(i);
  }
  return out;
}

TEST(StripSignatures, StripCountFollowsThePageHeight) {
  struct Case {
    float height;
    float scale;
    std::uint32_t strip_rows;
    std::size_t strips;
  };
  const Case kCases[] = {
      {841.89f, 1.0f, 64, 14},  // 842 rows, the last strip 10 rows high
      {841.89f, 0.3f, 64, 4},   // 253 rows
      {841.89f, 6.0f, 64, 79},  // 5052 rows
      {128.0f, 1.0f, 64, 2},    // exactly two strips
      {10.0f, 1.0f, 0, 10},     // a strip height of 0 counts as 1
      {0.0f, 1.0f, 64, 1},      // never no strip at all
      {-5.0f, 1.0f, 64, 1},
      {std::numeric_limits<float>::quiet_NaN(), 1.0f, 64, 1},
      // A hostile height is cut at the tallest canvas.
      {1.0e30f, 1.0f, 64, snapshot::kMaxCanvasSide / 64},
  };
  for (const Case& c : kCases) {
    const layout::LayoutResult layout = sized(c.height);
    EXPECT_EQ(strip_signatures(layout.pages[0], layout, c.scale, c.strip_rows).size(), c.strips)
        << c.height << " pt at " << c.scale;
  }
}

TEST(StripSignatures, UntouchedStripsHashTheEmptyInput) {
  layout::LayoutResult layout = sized(300);
  const std::uint64_t empty = layout::SipHash13().finish();
  for (const std::uint64_t s : strip_signatures(layout.pages[0], layout, 1.0f)) EXPECT_EQ(s, empty);
  layout.pages[0].shading.push_back({0, 70, 10, 10, 0});
  const auto signatures = strip_signatures(layout.pages[0], layout, 1.0f);
  EXPECT_EQ(signatures[0], empty);
  EXPECT_NE(signatures[1], empty);
  EXPECT_EQ(signatures[2], empty);
}

// Which strips an item is filed under, found by comparing the page with and
// without it.
std::set<std::size_t> strips_of(const std::function<void(layout::Page&)>& add, float scale = 1.0f) {
  const layout::LayoutResult layout = sized(640);
  layout::Page page;
  add(page);
  return changed(strip_signatures(layout.pages[0], layout, scale), strip_signatures(page, layout, scale));
}

TEST(StripSignatures, ItemsAreFiledFromTheirTopRowToTheirBottomRow) {
  // A rule from row 50 whose bottom row B is 128 reaches the strip below
  // its last painted row (127).
  EXPECT_EQ(strips_of([](layout::Page& p) { p.rules.push_back({0, 50, 10, 50, 78, 0}); }),
            (std::set<std::size_t>{0, 1, 2}));
  // A rule of 0.1 pt is one row thick.
  EXPECT_EQ(strips_of([](layout::Page& p) { p.rules.push_back({0, 63, 10, 63, 0.1f, 0}); }),
            (std::set<std::size_t>{0, 1}));
  // A run reaches one em above its baseline and 0.4 em below it.
  EXPECT_EQ(strips_of([](layout::Page& p) {
              layout::GlyphRun run;
              run.size = 20;
              run.baseline = 190;  // rows 170 to 198
              p.runs.push_back(run);
            }),
            (std::set<std::size_t>{2, 3}));
  // An image is at least one row high; at scale 2 its rows double.
  EXPECT_EQ(strips_of([](layout::Page& p) { p.images.push_back({"x", std::nullopt, 0, 100, 5, 0.1f}); }),
            (std::set<std::size_t>{1}));
  EXPECT_EQ(strips_of([](layout::Page& p) { p.images.push_back({"x", std::nullopt, 0, 100, 5, 20}); }, 2.0f),
            (std::set<std::size_t>{3}));
  // Items above the page are filed under the first strip; items wholly below
  // it under none, those reaching below it under the last.
  EXPECT_EQ(strips_of([](layout::Page& p) { p.shading.push_back({0, -50, 10, 10, 0}); }),
            (std::set<std::size_t>{0}));
  EXPECT_EQ(strips_of([](layout::Page& p) { p.overlays.push_back({0, 5000, 10, 10, 0}); }),
            (std::set<std::size_t>{}));
  EXPECT_EQ(strips_of([](layout::Page& p) { p.borders.push_back({0, 600, 10, 500, 1, 0, 15}); }),
            (std::set<std::size_t>{9}));
}

// A page with one item of every kind, each in strips of its own at scale 1
// (64-row strips of a 640-row page):
//   shading 0, background 1, run 2, rule 4, border 5-6, picture 7,
//   barcode 8, overlay 9.
layout::Page full_page() {
  layout::Page page;
  page.shading.push_back({10, 10, 50, 20, 0xEEEEEE});
  layout::PageBackground bg;
  bg.source.value = layout::BgSource::Shared{std::make_shared<const layout::SharedBytes>("iVBORw0KGgoAAAAN")};
  bg.x = 0;
  bg.y = 64;
  bg.w = 400;
  bg.h = 10;
  page.background = bg;
  layout::GlyphRun run;
  run.family = "Times New Roman";
  run.size = 20;
  run.baseline = 150;  // rows 130 to 158
  run.color = 0x102030;
  run.glyphs = {{7, 10, 9, 40}, {8, 19, 9, 41}, {9, 28, 5, 3}};
  page.runs.push_back(run);
  page.rules.push_back({10, 300, 90, 300, 1, 0x000000});
  page.borders.push_back({10, 330, 100, 100, 1, 0x000000, layout::BorderBox::kAll});
  page.images.push_back({"iVBORw0KGgoAAAANSUhEUgAA", std::nullopt, 10, 450, 30, 20, 12, 3});
  page.images.push_back({"", std::string("TAVRIN"), 10, 520, 120, 44, 13, 0});
  page.overlays.push_back({10, 580, 10, 10, 0xFFFFFF});
  page.caret_stops.push_back({10, 10, 130, 28, 150, 7});
  page.line_marks.push_back({150, 10});
  page.cells.push_back({10, 110, 330, 430, 20});
  page.table_guides.push_back({std::vector<float>{10, 110}, {{0, 330, 430}}, 20, 330, 430});
  return page;
}

TEST(StripSignatures, ChangingADrawnFieldChangesExactlyTheStripsItTouches) {
  using Edit = std::function<void(layout::Page&)>;
  struct Case {
    const char* what;
    Edit edit;
    std::set<std::size_t> strips;
  };
  const std::set<std::size_t> kRun{2}, kRule{4}, kBorder{5, 6}, kImage{7}, kBarcode{8};
  const std::set<std::size_t> kShading{0}, kOverlay{9}, kBackground{1}, kNone{};
  const Case kCases[] = {
      {"run family", [](layout::Page& p) { p.runs[0].family = "Arial"; }, kRun},
      {"run bold", [](layout::Page& p) { p.runs[0].bold = true; }, kRun},
      {"run italic", [](layout::Page& p) { p.runs[0].italic = true; }, kRun},
      {"run size", [](layout::Page& p) { p.runs[0].size = 21; }, kRun},
      {"run colour", [](layout::Page& p) { p.runs[0].color = 0x102031; }, kRun},
      {"run highlight", [](layout::Page& p) { p.runs[0].highlight = 0xFFFF00; }, kRun},
      {"run baseline", [](layout::Page& p) { p.runs[0].baseline = 150.25f; }, kRun},
      {"run moved down", [](layout::Page& p) { p.runs[0].baseline = 200; }, {2, 3}},
      {"glyph id", [](layout::Page& p) { p.runs[0].glyphs[1].glyph = 42; }, kRun},
      {"glyph x", [](layout::Page& p) { p.runs[0].glyphs[1].x = 19.5f; }, kRun},
      {"glyph advance", [](layout::Page& p) { p.runs[0].glyphs[2].advance = 5.5f; }, kRun},
      {"glyph added", [](layout::Page& p) { p.runs[0].glyphs.push_back({10, 33, 9, 40}); }, kRun},
      {"glyphs swapped", [](layout::Page& p) { std::swap(p.runs[0].glyphs[0].glyph, p.runs[0].glyphs[1].glyph); }, kRun},
      {"rule x0", [](layout::Page& p) { p.rules[0].x0 = 11; }, kRule},
      {"rule y0", [](layout::Page& p) { p.rules[0].y0 = 300.2f; }, kRule},
      {"rule x1", [](layout::Page& p) { p.rules[0].x1 = 91; }, kRule},
      {"rule width", [](layout::Page& p) { p.rules[0].width = 2; }, kRule},
      {"rule colour", [](layout::Page& p) { p.rules[0].color = 0xFF; }, kRule},
      {"border x", [](layout::Page& p) { p.borders[0].x = 11; }, kBorder},
      {"border y", [](layout::Page& p) { p.borders[0].y = 330.5f; }, kBorder},
      {"border w", [](layout::Page& p) { p.borders[0].w = 99; }, kBorder},
      {"border h", [](layout::Page& p) { p.borders[0].h = 99; }, kBorder},
      {"border width", [](layout::Page& p) { p.borders[0].width = 2; }, kBorder},
      {"border colour", [](layout::Page& p) { p.borders[0].color = 0xFF; }, kBorder},
      {"border sides", [](layout::Page& p) { p.borders[0].sides = layout::BorderBox::kTop; }, kBorder},
      {"picture x", [](layout::Page& p) { p.images[0].x = 11; }, kImage},
      {"picture y", [](layout::Page& p) { p.images[0].y = 451; }, kImage},
      {"picture w", [](layout::Page& p) { p.images[0].w = 31; }, kImage},
      {"picture h", [](layout::Page& p) { p.images[0].h = 21; }, kImage},
      // Other bytes of the same length: the picture must still be painted again.
      {"picture data",
       [](layout::Page& p) {
         std::string data = p.images[0].data.bytes();
         data[20] = 'B';
         p.images[0].data = data;
       },
       kImage},
      {"picture made a barcode", [](layout::Page& p) { p.images[0].barcode = ""; }, kImage},
      {"barcode text", [](layout::Page& p) { p.images[1].barcode = "TAVRIM"; }, kBarcode},
      {"shading", [](layout::Page& p) { p.shading[0].color = 0xEEEEEF; }, kShading},
      {"shading h", [](layout::Page& p) { p.shading[0].h = 21; }, kShading},
      {"overlay", [](layout::Page& p) { p.overlays[0].w = 11; }, kOverlay},
      {"shading made an overlay",
       [](layout::Page& p) {
         p.overlays.insert(p.overlays.begin(), p.shading[0]);
         p.shading.clear();
       },
       kShading},
      {"background box", [](layout::Page& p) { p.background->w = 399; }, kBackground},
      {"background data",
       [](layout::Page& p) {
         p.background->source.value =
             layout::BgSource::Shared{std::make_shared<const layout::SharedBytes>("iVBORw0KGgoAAAAM")};
       },
       kBackground},
      {"background module",
       [](layout::Page& p) { p.background->source.value = layout::BgSource::Inline{"resources/modules/dis/1.png"}; },
       kBackground},
      {"background removed", [](layout::Page& p) { p.background.reset(); }, kBackground},
      // What is not drawn.
      {"rule end y", [](layout::Page& p) { p.rules[0].y1 = 310; }, kNone},
      {"glyph offsets", [](layout::Page& p) { p.runs[0].glyphs[0].offset = layout::kNoOffset; }, kNone},
      {"picture offset and descent",
       [](layout::Page& p) {
         p.images[0].offset = 99;
         p.images[0].descent = 4;
       },
       kNone},
      {"caret stops", [](layout::Page& p) { p.caret_stops[0].x0 = 12; }, kNone},
      {"caret stop added", [](layout::Page& p) { p.caret_stops.push_back({1, 1, 1, 1, 1, 1}); }, kNone},
      {"line marks", [](layout::Page& p) { p.line_marks[0].x = 12; }, kNone},
      {"cells", [](layout::Page& p) { p.cells[0].offset = 21; }, kNone},
      {"table guides", [](layout::Page& p) { p.table_guides[0].y_bot = 431; }, kNone},
  };
  const layout::LayoutResult layout = sized(640);
  const layout::Page base = full_page();
  const auto before = strip_signatures(base, layout, 1.0f);
  ASSERT_EQ(before.size(), 10u);
  for (const Case& c : kCases) {
    layout::Page page = base;
    c.edit(page);
    EXPECT_EQ(changed(before, strip_signatures(page, layout, 1.0f)), c.strips) << c.what;
  }
}

TEST(StripSignatures, OrderOfItemsWithinAStripCounts) {
  // Two overlapping shadings swapped paint differently.
  const layout::LayoutResult layout = sized(640);
  layout::Page page;
  page.shading.push_back({0, 0, 10, 10, 0xFF0000});
  page.shading.push_back({5, 5, 10, 10, 0x00FF00});
  layout::Page swapped = page;
  std::swap(swapped.shading[0], swapped.shading[1]);
  EXPECT_EQ(changed(strip_signatures(page, layout, 1.0f), strip_signatures(swapped, layout, 1.0f)),
            (std::set<std::size_t>{0}));
}

}  // namespace
