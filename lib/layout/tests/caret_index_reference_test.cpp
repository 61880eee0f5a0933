// The caret index answers from bounded searches (an interval tree over
// offsets, binary searches over each page's lines). These tests check it
// against plain scans over the same lines, written the simple way, on
// generated pages that crowd lines together, overlap their offsets and
// their heights, and put coordinates far off the page, so that every
// first-match and tie rule must hold for the fast answers too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "caret_compare.h"
#include "caret_pages.h"
#include "layout/caret_index.h"

namespace {

using layout::CaretIndex;
using layout::CaretLine;
using layout::CellRect;
using layout::Offset;

// ---- the scans --------------------------------------------------------

std::pair<float, float> extent(const CaretLine& line) {
  const float a = line.spans.empty() ? line.end_x : line.spans.front().x0;
  const float b = line.spans.empty() ? line.edge_x : line.spans.back().x1;
  return {std::min(a, b), std::max(a, b)};
}

float vertical(const CaretLine& line, float y) {
  const float bottom = line.top + line.height;
  if (line.top <= y && y <= bottom) return 0;
  return std::min(std::fabs(y - line.top), std::fabs(y - bottom));
}

float horizontal(const CaretLine& line, float x) {
  const auto [lo, hi] = extent(line);
  return lo <= x && x <= hi ? 0 : std::min(std::fabs(x - lo), std::fabs(x - hi));
}

Offset nearest(const CaretLine& line, float x) {
  Offset result = line.start;
  float best = std::numeric_limits<float>::max();
  for (const auto& s : line.spans) {
    if (std::fabs(x - s.x0) < best) best = std::fabs(x - s.x0), result = s.offset;
    if (std::fabs(x - s.x1) < best) best = std::fabs(x - s.x1), result = s.offset + 1;
  }
  if (std::fabs(x - line.end_x) < best) result = line.end;
  return result;
}

std::optional<std::size_t> containing(const CaretIndex& index, Offset o) {
  for (std::size_t i = 0; i < index.lines().size(); ++i) {
    if (index.lines()[i].start <= o && o <= index.lines()[i].end) return i;
  }
  return std::nullopt;
}

std::optional<layout::CaretPlace> scan_caret(const CaretIndex& index, Offset o) {
  const auto& lines = index.lines();
  if (lines.empty()) return std::nullopt;
  if (const auto i = containing(index, o)) {
    const CaretLine& l = lines[*i];
    return layout::CaretPlace{l.page, layout::line_caret_x(l, o), l.top, l.height, l.baseline};
  }
  const CaretLine* pick = &lines.front();
  bool any = false;
  for (const CaretLine& l : lines) {
    if (l.start <= o && (!any || l.end >= pick->end)) pick = &l, any = true;
  }
  return layout::CaretPlace{pick->page, pick->end_x, pick->top, pick->height, pick->baseline};
}

Offset scan_hit(const CaretIndex& index, std::size_t page, float x, float y) {
  const auto& lines = index.lines();
  const auto& cells = index.cells();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const CellRect& c = cells[i];
    if (c.page != page || !(c.x0 <= x && x <= c.x1 && c.y0 <= y && y <= c.y1)) continue;
    const bool bounded = i + 1 < cells.size() && cells[i + 1].page == page && cells[i + 1].offset > c.offset;
    const CaretLine* best = nullptr;
    float bv = 0, bh = 0;
    for (const CaretLine& l : lines) {
      const auto [lo, hi] = extent(l);
      if (l.page != page || !(c.y0 - 0.5f <= l.baseline && l.baseline <= c.y1 + 0.5f)) continue;
      if (!(lo <= c.x1 + 0.5f && hi >= c.x0 - 0.5f)) continue;
      if (l.start < c.offset || (bounded && l.start >= cells[i + 1].offset)) continue;
      const float v = vertical(l, y);
      const float h = horizontal(l, x);
      if (best == nullptr || v < bv - 0.5f || (v <= bv + 0.5f && h < bh)) best = &l, bv = v, bh = h;
    }
    if (best == nullptr) return c.offset;
    if (best->spans.empty()) return c.x0 - 0.5f <= best->end_x && best->end_x <= c.x1 + 0.5f ? best->end : c.offset;
    Offset result = best->start;
    float d = std::numeric_limits<float>::max();
    bool any = false;
    for (const auto& s : best->spans) {
      const float centre = (s.x0 + s.x1) / 2;
      if (!(c.x0 - 0.5f <= centre && centre <= c.x1 + 0.5f)) continue;
      any = true;
      if (std::fabs(x - s.x0) < d) d = std::fabs(x - s.x0), result = s.offset;
      if (std::fabs(x - s.x1) < d) d = std::fabs(x - s.x1), result = s.offset + 1;
    }
    return any ? result : c.offset;
  }
  // On a line of a cell that reaches past the cell's edges.
  const CaretLine* on = nullptr;
  float on_h = 0;
  for (const CaretLine& l : lines) {
    const auto [lo, hi] = extent(l);
    if (l.page != page || !l.in_cell || !(l.top <= y && y <= l.top + l.height)) continue;
    if (!(lo - 0.5f <= x && x <= hi + 0.5f)) continue;
    if (on == nullptr || horizontal(l, x) < on_h) on = &l, on_h = horizontal(l, x);
  }
  if (on != nullptr) return nearest(*on, x);
  std::vector<const CaretLine*> candidates;
  for (const CaretLine& l : lines) {
    if (l.page == page && !l.in_cell) candidates.push_back(&l);
  }
  if (candidates.empty()) {
    for (const CaretLine& l : lines) {
      if (l.page == page) candidates.push_back(&l);
    }
  }
  if (candidates.empty()) return 0;
  const CaretLine* best = nullptr;
  float bv = 0, bh = 0;
  for (const CaretLine* l : candidates) {
    const float v = vertical(*l, y);
    const float h = horizontal(*l, x);
    if (best == nullptr || v < bv - 0.5f || (v <= bv + 0.5f && h < bh)) best = l, bv = v, bh = h;
  }
  return nearest(*best, x);
}

std::vector<layout::HighlightRect> scan_rects(const CaretIndex& index, Offset a, Offset b) {
  std::vector<layout::HighlightRect> out;
  const Offset lo = std::min(a, b), hi = std::max(a, b);
  for (const CaretLine& l : index.lines()) {
    const Offset s = std::max(l.start, lo), e = std::min(l.end, hi);
    if (s >= e) continue;
    const float xs = layout::line_caret_x(l, s), xe = layout::line_caret_x(l, e);
    out.push_back({l.page, std::min(xs, xe), l.top, std::fabs(xe - xs), l.height});
  }
  return out;
}

// ---- generated pages --------------------------------------------------

struct Generator {
  std::mt19937 rng;
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

  // Line spacing: ordinary, crowded (lines a fraction of a point apart, so
  // that the half-point tolerance chains from line to line), or scattered.
  layout::Page page(Offset& next, float scale) {
    layout::Page page;
    const int style = pick(3);
    float baseline = uniform(-20, 60) * scale;
    const int lines = pick(30);
    // Tiny sizes make lines thinner than their spacing, so that distances,
    // not overlaps, decide.
    const float max_size = chance(0.3) ? 1.0f : 30.0f;
    for (int l = 0; l < lines; ++l) {
      baseline = style == 0 ? baseline + uniform(8, 25) * scale
                 : style == 1 ? baseline + uniform(0.05f, 0.8f)
                              : uniform(-100, 900) * scale;
      float x = uniform(-20, 300);
      for (int r = 1 + pick(3); r > 0; --r) {
        const float size = chance(0.1) ? 0 : uniform(0, max_size);
        const std::size_t count = 1 + pick(8);
        // Offsets mostly follow on, sometimes jump back or ahead.
        if (chance(0.15)) next = next > 20 ? next - pick(20) : next;
        if (chance(0.15)) next += pick(30);
        auto run = caret_test::text_run(baseline + (chance(0.2) ? uniform(-0.009f, 0.009f) : 0), next, count, x,
                                        uniform(0, 12), size);
        if (chance(0.2)) std::shuffle(run.glyphs.begin(), run.glyphs.end(), rng);
        if (chance(0.1)) run.glyphs[0].offset = layout::kNoOffset;
        next += count;
        x += uniform(-30, 80);
        page.runs.push_back(std::move(run));
      }
      if (chance(0.3)) {
        const float top = baseline - uniform(-3, 20);
        page.caret_stops.push_back(
            caret_test::stop_at(uniform(-20, 400), top, uniform(-2, 25), baseline, next + pick(3), uniform(-20, 400)));
      }
      if (chance(0.1)) {
        const float h = uniform(0, 60);
        const float descent = uniform(-2, 6);
        page.images.push_back({"", std::nullopt, uniform(0, 300), baseline - h + descent, uniform(0, 40), h,
                               next++, descent});
      }
    }
    // A grid of cells over part of the page, often with an edge right by a
    // baseline.
    if (chance(0.5)) {
      float y0 = uniform(-20, 400) * scale;
      const int rows = 1 + pick(4), cols = 1 + pick(3);
      const float h = uniform(5, 80) * scale, w = uniform(30, 150);
      if (!page.runs.empty() && chance(0.6)) {
        // The first row's top or bottom edge.
        y0 = page.runs[static_cast<std::size_t>(pick(static_cast<int>(page.runs.size())))].baseline +
             uniform(-0.7f, 0.7f) - (chance(0.5) ? h : 0);
      }
      // Offsets rising from cell to cell as in a table, or anywhere.
      const bool rising = chance(0.7);
      Offset offset = static_cast<Offset>(pick(100));
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
          offset = rising ? offset + static_cast<Offset>(pick(15)) : static_cast<Offset>(pick(200));
          page.cells.push_back({c * w, (c + 1) * w, y0 + r * h, y0 + (r + 1) * h, offset});
        }
      }
    }
    return page;
  }
};

void expect_same_place(const std::optional<layout::CaretPlace>& a, const std::optional<layout::CaretPlace>& b) {
  ASSERT_EQ(a.has_value(), b.has_value());
  if (a) {
    EXPECT_EQ(*a, *b);
  }
}

TEST(CaretIndexLookups, AgreeWithPlainScans) {
  Generator gen{std::mt19937(20240613)};
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    layout::LayoutResult layout;
    Offset next = 0;
    // Mostly page-sized coordinates; sometimes far beyond, where the
    // bounded search gives way to the plain one.
    const float scale = gen.chance(0.1) ? 200.0f : 1.0f;
    for (int p = 1 + gen.pick(3); p > 0; --p) layout.pages.push_back(gen.page(next, scale));
    const CaretIndex index = layout.caret_index();

    for (int q = 0; q < 150; ++q) {
      const std::size_t page = static_cast<std::size_t>(gen.pick(static_cast<int>(layout.pages.size()) + 1));
      float y = gen.uniform(-60, 950) * scale;
      // Often right at a line's edge, where the tolerances decide.
      if (!index.lines().empty() && gen.chance(0.5)) {
        const CaretLine& l = index.lines()[static_cast<std::size_t>(gen.pick(static_cast<int>(index.lines().size())))];
        y = (gen.chance(0.5) ? l.top : l.top + l.height) + gen.uniform(-0.8f, 0.8f);
      }
      float x = gen.uniform(-50, 500);
      // Often inside a cell.
      if (!index.cells().empty() && gen.chance(0.3)) {
        const CellRect& c = index.cells()[static_cast<std::size_t>(gen.pick(static_cast<int>(index.cells().size())))];
        x = gen.uniform(c.x0, c.x1);
        y = gen.chance(0.5) ? gen.uniform(c.y0, c.y1) : std::max(c.y0, c.y1 - gen.uniform(0, 2));
      }
      ASSERT_EQ(index.hit_test(page, x, y), scan_hit(index, page, x, y)) << page << " " << x << " " << y;

      const Offset o = static_cast<Offset>(gen.pick(static_cast<int>(next) + 5));
      expect_same_place(index.caret(o), scan_caret(index, o));
      const auto line = containing(index, o);
      EXPECT_EQ(index.line_start(o), line ? index.lines()[*line].start : o);
      EXPECT_EQ(index.line_end(o), line ? index.lines()[*line].end : o);
      const Offset o2 = static_cast<Offset>(gen.pick(static_cast<int>(next) + 5));
      EXPECT_EQ(index.selection_rects(o, o2), scan_rects(index, o, o2));
    }
  }
}

// An index is built on the buffers of the last one dropped, which are then
// larger than it needs and full of another document's numbers: nothing of
// them may show.
TEST(CaretIndexLookups, AnIndexBuiltOnADroppedOnesBuffersIsTheSame) {
  Generator gen{std::mt19937(77)};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    layout::LayoutResult small;
    layout::LayoutResult large;
    Offset next = 0;
    small.pages.push_back(gen.page(next, 1));
    for (int p = 0; p < 12; ++p) large.pages.push_back(gen.page(next, 1));
    const CaretIndex before = small.caret_index();
    { const CaretIndex dropped = large.caret_index(); }
    const CaretIndex after = small.caret_index();
    ASSERT_EQ(after.lines(), before.lines());
    ASSERT_EQ(after.cells(), before.cells());
    for (int q = 0; q < 300; ++q) {
      const std::size_t page = static_cast<std::size_t>(gen.pick(3));
      const float x = gen.uniform(-50, 500);
      const float y = gen.uniform(-60, 950);
      ASSERT_EQ(after.hit_test(page, x, y), before.hit_test(page, x, y)) << page << " " << x << " " << y;
      const Offset o = static_cast<Offset>(gen.pick(static_cast<int>(next) + 5));
      expect_same_place(after.caret(o), before.caret(o));
      const bool down = gen.chance(0.5);
      EXPECT_EQ(after.vertical_move(o, down, x), before.vertical_move(o, down, x));
      EXPECT_EQ(after.selection_rects(o, o + 40), before.selection_rects(o, o + 40));
    }
  }
}

// An index read in place builds a page's lines on the first question that
// needs them: on pages whose offsets jump back and forth, overlap from line
// to line and from page to page, every answer is the one of the index built
// at once, whatever is asked first, and its lines come out the same.
TEST(CaretIndexLookups, AnIndexReadInPlaceAnswersAsOneBuiltAtOnce) {
  Generator gen{std::mt19937(4242)};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    layout::LayoutResult layout;
    Offset next = 0;
    for (int p = 1 + gen.pick(6); p > 0; --p) layout.pages.push_back(gen.page(next, gen.chance(0.1) ? 200.0f : 1.0f));
    const CaretIndex eager = layout.caret_index();
    const CaretIndex lazy = CaretIndex::in_place(layout);
    ASSERT_EQ(caret_test::first_different_answer(lazy, eager, layout.pages.size(), next, gen.rng, 60), "");
    ASSERT_EQ(lazy.lines(), eager.lines());
    ASSERT_EQ(lazy.cells(), eager.cells());
  }
}

// Few offsets shared by many lines on every page (as a header's are), and
// gaps between them: which line contains an offset, or reaches furthest
// towards one on no line, is decided by ties across pages.
TEST(CaretIndexLookups, AnIndexReadInPlaceBreaksTiesAcrossPagesAsOneBuiltAtOnce) {
  Generator gen{std::mt19937(99)};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    layout::LayoutResult layout;
    for (int p = 1 + gen.pick(5); p > 0; --p) {
      layout::Page page;
      for (int r = gen.pick(5); r > 0; --r) {
        const Offset first = static_cast<Offset>(3 * gen.pick(8));
        page.runs.push_back(caret_test::text_run(static_cast<float>(10 + 15 * gen.pick(6)), first,
                                                 static_cast<std::size_t>(1 + gen.pick(4)),
                                                 static_cast<float>(gen.pick(200))));
      }
      if (gen.chance(0.3)) {
        page.caret_stops.push_back(caret_test::stop_at(50, 90, 12, 100, static_cast<Offset>(gen.pick(30))));
      }
      // Two cells side by side split the lines crossing between them, so
      // that a line reaches less far than its baseline's glyphs do.
      if (gen.chance(0.5)) {
        page.cells.push_back({0, 100, 0, 200, 0});
        page.cells.push_back({100, 200, 0, 200, static_cast<Offset>(gen.pick(30))});
      }
      layout.pages.push_back(std::move(page));
    }
    const CaretIndex eager = layout.caret_index();
    for (int q = 0; q < 30; ++q) {
      const CaretIndex lazy = CaretIndex::in_place(layout);
      const Offset o = static_cast<Offset>(gen.pick(32));
      expect_same_place(lazy.caret(o), eager.caret(o));
      EXPECT_EQ(lazy.line_start(o), eager.line_start(o));
      EXPECT_EQ(lazy.line_end(o), eager.line_end(o));
      EXPECT_EQ(lazy.vertical_move(o, q % 2 == 0, 30), eager.vertical_move(o, q % 2 == 0, 30));
      EXPECT_EQ(lazy.selection_rects(o, o + 7), eager.selection_rects(o, o + 7));
    }
  }
}

TEST(CaretIndexLookups, CoordinatesThatAreNotNumbersGiveAnswersWithoutHarm) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  layout::Page page;
  page.runs.push_back(caret_test::text_run(20, 0, 3));
  page.runs.push_back(caret_test::text_run(nan, 3, 2, nan));
  page.runs.push_back(caret_test::text_run(inf, 5, 2));
  page.runs.push_back(caret_test::text_run(40, 7, 2, 0, nan));
  page.caret_stops.push_back(caret_test::stop_at(nan, nan, inf, 30, 9));
  page.cells.push_back({0, 100, nan, 50, 1});
  page.cells.push_back({nan, 100, 0, 50, 2});
  page.images.push_back({"", std::nullopt, nan, nan, 10, 10, 11, 0});
  const layout::LayoutResult layout = caret_test::one_page(page);
  const CaretIndex index = layout.caret_index();
  const CaretIndex lazy = CaretIndex::in_place(layout);
  for (Offset o = 0; o < 14; ++o) {
    EXPECT_EQ(lazy.line_start(o), index.line_start(o));
    EXPECT_EQ(lazy.line_end(o), index.line_end(o));
    EXPECT_EQ(lazy.vertical_move(o, true, 10), index.vertical_move(o, true, 10));
  }
  for (const float x : {0.0f, nan, inf, -inf, 25.0f}) {
    for (const float y : {0.0f, nan, inf, 20.0f}) {
      EXPECT_EQ(index.hit_test(0, x, y), scan_hit(index, 0, x, y));
    }
  }
  for (Offset o = 0; o < 14; ++o) {
    (void)index.caret(o);
    (void)index.vertical_move(o, true, nan);
    (void)index.vertical_move(o, false, 10);
    EXPECT_EQ(index.selection_rects(0, o).size(), scan_rects(index, 0, o).size());
  }
}

}  // namespace
