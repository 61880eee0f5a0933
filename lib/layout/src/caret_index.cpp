// Queries of the caret index. Lines are found by offset through an interval
// tree, and by point through the lines of one page, with bounds found by
// binary search so that a click on a long page does not walk all of it.
#include "layout/caret_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "caret_lines.h"
#include "layout/relayout.h"
#include "caret_lookup.h"

namespace layout {

namespace {

// Tolerance around cell edges, and the margin within which lines count as
// equally near in a hit test.
constexpr float kSlack = 0.5f;

// 0 inside [top, bottom], else the distance to the nearer edge.
float vertical_distance(float top, float bottom, float y) {
  if (top <= y && y <= bottom) return 0;
  return std::min(std::fabs(y - top), std::fabs(y - bottom));
}

float horizontal_distance(float lo, float hi, float x) {
  if (lo <= x && x <= hi) return 0;
  return std::min(std::fabs(x - lo), std::fabs(x - hi));
}

// The line nearest a point, among lines offered in order: a line replaces
// the best so far when it is nearer vertically by more than kSlack, or
// about as near (within kSlack) and nearer horizontally.
struct Nearest {
  std::uint32_t line = 0;
  bool found = false;
  float v = 0;
  float h = 0;

  void consider(std::uint32_t i, const detail::LineGeometry& g, float x, float y) {
    const float dv = vertical_distance(g.top, g.bottom, y);
    const float dh = horizontal_distance(g.ext_lo, g.ext_hi, x);
    if (!found || dv < v - kSlack || (dv <= v + kSlack && dh < h)) {
      line = i;
      found = true;
      v = dv;
      h = dh;
    }
  }
};

// The offset on `line` nearest to x: glyph edges, left before right, then
// the line's end; only a strictly smaller distance wins.
Offset nearest_offset(const CaretLine& line, float x) {
  Offset result = line.start;
  float best = std::numeric_limits<float>::max();
  for (const GlyphSpan& s : line.spans) {
    if (const float d = std::fabs(x - s.x0); d < best) {
      best = d;
      result = s.offset;
    }
    if (const float d = std::fabs(x - s.x1); d < best) {
      best = d;
      result = s.offset + 1;
    }
  }
  if (std::fabs(x - line.end_x) < best) result = line.end;
  return result;
}

}  // namespace

CaretIndex::CaretIndex() {
  auto lookup = std::make_shared<Lookup>();
  lookup->build(LayoutResult{}, {});
  lookup_ = std::move(lookup);
}

CaretIndex::CaretIndex(const LayoutResult& layout) {
  const detail::IndexSize size = detail::index_size(layout);
  std::unique_ptr<Lookup> lookup = Lookup::take_spare(size);
  lookup->build(layout, size);
  // Once the last copy of this index is dropped, its buffers serve a later
  // build.
  lookup_ = std::shared_ptr<const Lookup>(lookup.release(),
                                          [](const Lookup* dropped) { Lookup::keep_spare(const_cast<Lookup*>(dropped)); });
}

CaretIndex CaretIndex::in_place(const LayoutResult& layout) {
  CaretIndex index{std::shared_ptr<const Lookup>()};
  index.lazy_ = std::make_shared<Lazy>(layout);
  return index;
}

CaretIndex CaretIndex::page_index(std::size_t page) const {
  // Shares ownership of the whole lazy index.
  return CaretIndex(std::shared_ptr<const Lookup>(lazy_, &lazy_->page(page)));
}

std::optional<std::size_t> CaretIndex::slot(std::size_t page) const {
  const Lookup& lk = *lookup_;
  if (page < lk.page_base || page - lk.page_base >= lk.page_lines.size()) return std::nullopt;
  return page - lk.page_base;
}

std::optional<CaretIndex::PageLine> CaretIndex::page_containing(Offset offset) const {
  // Pages in order; the first whose lines contain the offset holds the
  // first such line.
  std::vector<std::uint32_t> ranges;
  lazy_->tree.containing(offset, ranges);
  std::size_t last = SIZE_MAX;
  for (const std::uint32_t r : ranges) {
    const std::size_t p = lazy_->page_of(r);
    if (p == last) continue;
    last = p;
    if (const auto i = lazy_->page(p).offsets.first_containing(offset)) return PageLine{p, *i};
  }
  return std::nullopt;
}

std::optional<CaretIndex::PageLine> CaretIndex::page_furthest(Offset offset) const {
  // Each page's ranges that start at or before the offset bound how far its
  // lines reach. Pages are looked at from the largest bound down (the later
  // page first among equals, as the later line wins a tie) until no page
  // left can beat the best line found.
  std::vector<std::pair<Offset, std::size_t>> bounds;
  for (std::size_t p = 0; p < lazy_->pages(); ++p) {
    const detail::Range r = lazy_->page_ranges[p];
    std::optional<Offset> bound;
    for (std::uint32_t k = r.begin; k < r.end; ++k) {
      const detail::OffsetSpan& span = lazy_->ranges[k];
      if (span.start <= offset && (!bound || span.end > *bound)) bound = span.end;
    }
    if (bound) bounds.push_back({*bound, p});
  }
  std::sort(bounds.begin(), bounds.end(), [](const auto& a, const auto& b) { return a > b; });
  std::optional<PageLine> best;
  Offset best_end = 0;
  for (const auto& [bound, p] : bounds) {
    if (best && (bound < best_end || (bound == best_end && p < best->page))) break;
    const Lookup& lk = lazy_->page(p);
    const auto i = lk.offsets.furthest_reaching(offset);
    if (!i) continue;
    const Offset end = lk.lines[*i].end;
    if (!best || end > best_end || (end == best_end && p > best->page)) {
      best = PageLine{p, *i};
      best_end = end;
    }
  }
  return best;
}

CaretIndex CaretIndex::in_place_after(const LayoutResult& layout, const Lazy& old, const RelayoutReport& report) {
  const auto old_pages = static_cast<std::ptrdiff_t>(layout.pages.size()) - report.page_shift;
  if (report.full || report.index_whole || old_pages != static_cast<std::ptrdiff_t>(old.pages()) ||
      report.end_page > layout.pages.size() || report.first_page > report.end_page) {
    return in_place(layout);
  }
  CaretIndex index{std::shared_ptr<const Lookup>()};
  index.lazy_ = std::make_shared<Lazy>(
      layout, old,
      detail::ReusedPages{report.first_page, report.end_page, report.page_shift, report.offset_from,
                          report.offset_delta});
  return index;
}

CaretIndex::CaretIndex(const LayoutResult& layout, const CaretIndex& previous, const RelayoutReport& report) {
  if (previous.lazy_) {
    *this = in_place_after(layout, *previous.lazy_, report);
    return;
  }
  const Lookup& old = *previous.lookup_;
  const auto old_pages = static_cast<std::ptrdiff_t>(layout.pages.size()) - report.page_shift;
  if (report.full || report.index_whole || old_pages != static_cast<std::ptrdiff_t>(old.page_lines.size()) ||
      report.end_page > layout.pages.size() || report.first_page > report.end_page) {
    *this = CaretIndex(layout);
    return;
  }
  const detail::IndexSize size = detail::index_size(layout);
  std::unique_ptr<Lookup> lookup = Lookup::take_spare(size);
  lookup->update(layout, size, old,
                 {report.first_page, report.end_page, report.page_shift, report.offset_from, report.offset_delta});
  lookup_ = std::shared_ptr<const Lookup>(lookup.release(),
                                          [](const Lookup* dropped) { Lookup::keep_spare(const_cast<Lookup*>(dropped)); });
}

CaretIndex::CaretIndex(const LayoutResult& layout, CaretIndex&& previous, const RelayoutReport& report) {
  if (previous.lazy_) {
    *this = in_place_after(layout, *previous.lazy_, report);
    // The previous index reads a layout that is gone.
    previous = CaretIndex();
    return;
  }
  const auto old_pages = static_cast<std::ptrdiff_t>(layout.pages.size()) - report.page_shift;
  const bool usable = !report.full && !report.index_whole && previous.lookup_.use_count() == 1 &&
                      old_pages == static_cast<std::ptrdiff_t>(previous.lookup_->page_lines.size()) &&
                      report.end_page <= layout.pages.size() && report.first_page <= report.end_page;
  if (usable) {
    // No other index holds it: its storage may change.
    Lookup& old = const_cast<Lookup&>(*previous.lookup_);
    // Bounds from the old index and the new pages, without a pass over
    // every page: the store keeps what it holds and gains the new pages'
    // spans.
    detail::IndexSize size{old.spans.capacity() - old.spans.room(), old.lines.size()};
    for (std::size_t p = report.first_page; p < report.end_page; ++p) {
      const Page& page = layout.pages[p];
      for (const GlyphRun& run : page.runs) size.spans += run.glyphs.size();
      size.spans += page.images.size();
      size.lines += page.runs.size() + page.images.size() + page.caret_stops.size();
    }
    std::unique_ptr<Lookup> lookup = Lookup::take_spare(size);
    if (lookup->update_from(
            layout, size, old,
            {report.first_page, report.end_page, report.page_shift, report.offset_from, report.offset_delta})) {
      lookup_ = std::shared_ptr<const Lookup>(lookup.release(), [](const Lookup* dropped) {
        Lookup::keep_spare(const_cast<Lookup*>(dropped));
      });
      // What is left of the old lookup views into storage it gave away.
      previous = CaretIndex();
      return;
    }
    Lookup::keep_spare(lookup.release());
  }
  *this = CaretIndex(layout, static_cast<const CaretIndex&>(previous), report);
}

const std::vector<CaretLine>& CaretIndex::lines() const { return lazy_ ? lazy_->lines() : lookup_->lines; }
const std::vector<CellRect>& CaretIndex::cells() const { return lazy_ ? lazy_->cells : lookup_->cells; }

bool operator==(const CaretLine& a, const CaretLine& b) {
  return std::equal(a.spans.begin(), a.spans.end(), b.spans.begin(), b.spans.end()) && a.page == b.page &&
         a.top == b.top && a.height == b.height && a.baseline == b.baseline && a.start == b.start && a.end == b.end &&
         a.end_x == b.end_x && a.edge_x == b.edge_x && a.in_cell == b.in_cell;
}

CaretIndex LayoutResult::caret_index() const { return CaretIndex(*this); }

float line_caret_x(const CaretLine& line, Offset offset) {
  if (offset >= line.end) return line.end_x;
  const GlyphSpan* prev = nullptr;  // largest offset below; the last in x order among equals
  const GlyphSpan* next = nullptr;  // smallest offset above; the first in x order among equals
  for (const GlyphSpan& s : line.spans) {
    if (s.offset == offset) return s.x0;
    if (s.offset < offset && (prev == nullptr || s.offset >= prev->offset)) prev = &s;
    if (s.offset > offset && (next == nullptr || s.offset < next->offset)) next = &s;
  }
  if (prev == nullptr && next == nullptr) return 0.0f;
  if (next == nullptr) return prev->x1;
  if (prev == nullptr) return next->x0;
  if (offset == prev->offset + 1) return prev->x1;
  // Characters without a glyph of their own, spread evenly between their
  // neighbours.
  const float along = static_cast<float>(offset - prev->offset);
  const float across = static_cast<float>(std::max<Offset>(next->offset - prev->offset, 1));
  return prev->x1 + (next->x0 - prev->x1) * along / across;
}

std::optional<std::size_t> CaretIndex::containing_line(Offset offset) const {
  return lookup_->offsets.first_containing(offset);
}

std::optional<CaretPlace> CaretIndex::caret(Offset offset) const {
  if (lazy_) {
    // A page has lines exactly when it has ranges.
    if (lazy_->ranges.empty()) return std::nullopt;
    const CaretLine* line = nullptr;
    float x = 0;
    if (const auto at = page_containing(offset)) {
      line = &lazy_->page(at->page).lines[at->line];
      x = line_caret_x(*line, offset);
    } else {
      if (const auto reach = page_furthest(offset)) {
        line = &lazy_->page(reach->page).lines[reach->line];
      } else {
        std::size_t p = 0;
        while (lazy_->page_ranges[p].begin == lazy_->page_ranges[p].end) ++p;
        line = &lazy_->page(p).lines.front();
      }
      x = line->end_x;
    }
    return CaretPlace{line->page, x, line->top, line->height, line->baseline};
  }
  if (lines().empty()) return std::nullopt;
  const CaretLine* line = nullptr;
  float x = 0;
  if (const auto i = containing_line(offset)) {
    line = &lines()[*i];
    x = line_caret_x(*line, offset);
  } else {
    const auto reach = lookup_->offsets.furthest_reaching(offset);
    line = &lines()[reach ? *reach : 0];
    x = line->end_x;
  }
  return CaretPlace{line->page, x, line->top, line->height, line->baseline};
}

std::optional<std::size_t> CaretIndex::cell_at(std::size_t page, float x, float y) const {
  const auto at = slot(page);
  if (!at) return std::nullopt;
  const detail::Range r = lookup_->page_cells[*at];
  for (std::uint32_t i = r.begin; i < r.end; ++i) {
    const CellRect& c = cells()[i];
    if (c.x0 <= x && x <= c.x1 && c.y0 <= y && y <= c.y1) return i;
  }
  return std::nullopt;
}

Offset CaretIndex::hit_test(std::size_t page, float x, float y) const {
  if (lazy_) return page < lazy_->pages() ? page_index(page).hit_test(page, x, y) : 0;
  if (!slot(page)) return 0;
  if (const auto cell = cell_at(page, x, y)) return hit_in_cell(page, *cell, x, y);
  if (const auto line = cell_line_under(page, x, y)) return nearest_offset(lines()[*line], x);
  return hit_free(page, x, y);
}

std::optional<std::size_t> CaretIndex::cell_line_under(std::size_t page, float x, float y) const {
  const Lookup& lk = *lookup_;
  const detail::Range r = lk.page_lines[page - lk.page_base];
  // Lines before `from` end above y; lines from `to` on start below it (or
  // have a top that is not a number, and are sorted last).
  const auto reach_begin = lk.cell_bottom_reach.begin();
  const auto from = static_cast<std::uint32_t>(
      std::lower_bound(reach_begin + r.begin, reach_begin + r.end, y) - reach_begin);
  const auto geometry_begin = lk.geometry.begin();
  const auto to = static_cast<std::uint32_t>(
      std::partition_point(geometry_begin + from, geometry_begin + r.end,
                           [y](const detail::LineGeometry& g) { return g.top <= y; }) -
      geometry_begin);
  Nearest nearest;
  for (std::uint32_t i = from; i < to; ++i) {
    const detail::LineGeometry& g = lk.geometry[i];
    if (!lines()[i].in_cell || !(g.top <= y && y <= g.bottom)) continue;
    if (!(g.ext_lo - kSlack <= x && x <= g.ext_hi + kSlack)) continue;
    nearest.consider(i, g, x, y);
  }
  if (!nearest.found) return std::nullopt;
  return nearest.line;
}

Offset CaretIndex::hit_in_cell(std::size_t page, std::size_t index, float x, float y) const {
  const Lookup& lk = *lookup_;
  const CellRect& cell = cells()[index];
  // The cell's text runs to the start of the next cell of its page; a line
  // of another cell (the caret stop after a neighbour's trailing spaces,
  // which may reach past that cell's edge) is never taken for this one's.
  Offset text_end = kNoOffset;
  if (index + 1 < cells().size() && cells()[index + 1].page == page && cells()[index + 1].offset > cell.offset) {
    text_end = cells()[index + 1].offset;
  }
  const float row_lo = cell.y0 - kSlack;
  const float row_hi = cell.y1 + kSlack;
  const float col_lo = cell.x0 - kSlack;
  const float col_hi = cell.x1 + kSlack;

  // Lines before `from` all have baselines above the row, lines from `to`
  // on all below it.
  const detail::Range r = lk.page_lines[page - lk.page_base];
  const auto reach_begin = lk.baseline_reach.begin();
  const auto floor_begin = lk.baseline_floor.begin();
  const auto from = static_cast<std::uint32_t>(
      std::lower_bound(reach_begin + r.begin, reach_begin + r.end, row_lo) - reach_begin);
  const auto to = static_cast<std::uint32_t>(
      std::upper_bound(floor_begin + from, floor_begin + r.end, row_hi) - floor_begin);

  Nearest nearest;
  for (std::uint32_t i = from; i < to; ++i) {
    const CaretLine& line = lines()[i];
    const detail::LineGeometry& g = lk.geometry[i];
    if (!(row_lo <= line.baseline && line.baseline <= row_hi)) continue;
    if (line.start < cell.offset || line.start >= text_end) continue;
    if (!(g.ext_lo <= col_hi && g.ext_hi >= col_lo)) continue;
    nearest.consider(i, g, x, y);
  }
  const CaretLine* best = nearest.found ? &lines()[nearest.line] : nullptr;
  if (best == nullptr) return cell.offset;
  if (best->spans.empty()) {
    return col_lo <= best->end_x && best->end_x <= col_hi ? best->end : cell.offset;
  }
  // Only the glyphs inside the cell take part; no end-of-line candidate.
  Offset result = best->start;
  float closest = std::numeric_limits<float>::max();
  bool any = false;
  for (const GlyphSpan& s : best->spans) {
    const float centre = (s.x0 + s.x1) / 2;
    if (!(col_lo <= centre && centre <= col_hi)) continue;
    any = true;
    if (const float d = std::fabs(x - s.x0); d < closest) {
      closest = d;
      result = s.offset;
    }
    if (const float d = std::fabs(x - s.x1); d < closest) {
      closest = d;
      result = s.offset + 1;
    }
  }
  return any ? result : cell.offset;
}

Offset CaretIndex::hit_free(std::size_t page, float x, float y) const {
  const Lookup& lk = *lookup_;
  const std::size_t at = page - lk.page_base;
  const detail::Range r = lk.page_free[at];
  if (r.begin == r.end) return 0;

  // Lines are offered in order. With the page's coordinates of sensible size
  // the walk can start at the last line that is bound to replace every
  // line before it (all of them lie above y, it clearly lowest), and stop
  // once every remaining line lies further below y than the best's
  // distance allows.
  const bool fast = lk.page_fast[at] != 0 && std::fabs(y) <= detail::kFastLimit;
  std::uint32_t k = r.begin;
  if (fast) {
    const auto reach_begin = lk.free_reach.begin();
    const auto above = static_cast<std::uint32_t>(
        std::upper_bound(reach_begin + r.begin, reach_begin + r.end, y) - reach_begin);
    if (above > r.begin) k = lk.free_restart[above - 1];
  }

  Nearest nearest;
  for (; k < r.end; ++k) {
    if (fast && nearest.found) {
      const float floor = lk.free_floor[k];
      if (floor > y && floor - y > nearest.v + kSlack) break;
    }
    const std::uint32_t i = lk.free[k];
    nearest.consider(i, lk.geometry[i], x, y);
  }
  return nearest_offset(lines()[nearest.line], x);
}

Offset CaretIndex::vertical_move(Offset offset, bool down, float x) const {
  if (lazy_) {
    const auto at = page_containing(offset);
    if (!at) return offset;
    // Rows are numbered page after page: the row beyond a page's last is
    // the first of the next page with lines.
    const auto has_lines = [&](std::size_t p) { return lazy_->page_ranges[p].begin != lazy_->page_ranges[p].end; };
    const Lookup* lk = &lazy_->page(at->page);
    std::uint32_t row = lk->row_of[at->line];
    std::size_t p = at->page;
    if (down) {
      if (row + 1 < lk->row_begin.size() - 1) {
        ++row;
      } else {
        do ++p; while (p < lazy_->pages() && !has_lines(p));
        if (p == lazy_->pages()) return offset;
        row = 0;
      }
    } else if (row > 0) {
      --row;
    } else {
      do {
        if (p == 0) return offset;
        --p;
      } while (!has_lines(p));
      lk = &lazy_->page(p);
      row = static_cast<std::uint32_t>(lk->row_begin.size() - 2);
    }
    return page_index(p).nearest_in_row(row, x);
  }
  const auto i = containing_line(offset);
  if (!i) return offset;
  const Lookup& lk = *lookup_;
  const std::uint32_t row = lk.row_of[*i];
  if (down ? row + 1 >= lk.row_begin.size() - 1 : row == 0) return offset;
  return nearest_in_row(down ? row + 1 : row - 1, x);
}

Offset CaretIndex::nearest_in_row(std::uint32_t target, float x) const {
  const Lookup& lk = *lookup_;
  // Within the row, the line nearest in x; the first among equals.
  const std::uint32_t* pick = &lk.row_lines[lk.row_begin[target]];
  float pick_h = 0;
  for (std::uint32_t k = lk.row_begin[target]; k < lk.row_begin[target + 1]; ++k) {
    const std::uint32_t l = lk.row_lines[k];
    const float h = horizontal_distance(lk.geometry[l].ext_lo, lk.geometry[l].ext_hi, x);
    if (k == lk.row_begin[target] || h < pick_h) {
      pick = &lk.row_lines[k];
      pick_h = h;
    }
  }
  return nearest_offset(lines()[*pick], x);
}

Offset CaretIndex::line_start(Offset offset) const {
  if (lazy_) {
    const auto at = page_containing(offset);
    return at ? lazy_->page(at->page).lines[at->line].start : offset;
  }
  const auto i = containing_line(offset);
  return i ? lines()[*i].start : offset;
}

Offset CaretIndex::line_end(Offset offset) const {
  if (lazy_) {
    const auto at = page_containing(offset);
    return at ? lazy_->page(at->page).lines[at->line].end : offset;
  }
  const auto i = containing_line(offset);
  return i ? lines()[*i].end : offset;
}

void CaretIndex::append_rects(Offset lo, Offset hi, std::vector<HighlightRect>& out) const {
  if (lazy_) {
    // Page by page, in order, the lines of each in order.
    std::vector<std::uint32_t> ranges;
    lazy_->tree.overlapping(lo, hi, ranges);
    std::size_t last = SIZE_MAX;
    for (const std::uint32_t r : ranges) {
      const std::size_t p = lazy_->page_of(r);
      if (p == last) continue;
      last = p;
      page_index(p).append_rects(lo, hi, out);
    }
    return;
  }
  std::vector<std::uint32_t> touched;
  lookup_->offsets.overlapping(lo, hi, touched);
  for (const std::uint32_t i : touched) {
    const CaretLine& line = lines()[i];
    const Offset s = std::max(line.start, lo);
    const Offset e = std::min(line.end, hi);
    if (s >= e) continue;
    const float xs = line_caret_x(line, s);
    const float xe = line_caret_x(line, e);
    out.push_back({line.page, std::min(xs, xe), line.top, std::fabs(xe - xs), line.height});
  }
}

std::vector<HighlightRect> CaretIndex::selection_rects(Offset a, Offset b) const {
  std::vector<HighlightRect> out;
  append_rects(std::min(a, b), std::max(a, b), out);
  return out;
}

std::vector<HighlightRect> CaretIndex::selection_rects_cells(std::span<const OffsetRange> ranges,
                                                             bool whole_cells) const {
  std::vector<OffsetRange> ordered;
  ordered.reserve(ranges.size());
  for (const auto& [a, b] : ranges) {
    if (a == b && !whole_cells) continue;
    ordered.push_back({std::min(a, b), std::max(a, b)});
  }

  // The cells whose start lies in some range, ends included, counted once
  // per distinct start.
  std::vector<std::uint32_t> hit;
  for (std::uint32_t i = 0; i < cells().size(); ++i) {
    const Offset o = cells()[i].offset;
    if (std::any_of(ordered.begin(), ordered.end(), [&](const OffsetRange& r) { return r.first <= o && o <= r.second; }))
      hit.push_back(i);
  }
  std::vector<Offset> starts;
  starts.reserve(hit.size());
  for (const std::uint32_t i : hit) starts.push_back(cells()[i].offset);
  std::sort(starts.begin(), starts.end());
  const auto distinct = static_cast<std::size_t>(std::unique(starts.begin(), starts.end()) - starts.begin());

  std::vector<HighlightRect> out;
  if (distinct < 2 && !(whole_cells && distinct >= 1)) {
    for (const auto& [lo, hi] : ordered) append_rects(lo, hi, out);
    return out;
  }
  // Hit cells are in page order, so those of one page are a run of `hit`.
  auto inside_hit_cell = [&](const HighlightRect& rect) {
    const float cx = rect.x + rect.width / 2;
    const float cy = rect.top + rect.height / 2;
    auto first = std::lower_bound(hit.begin(), hit.end(), rect.page,
                                  [&](std::uint32_t i, std::size_t page) { return cells()[i].page < page; });
    for (; first != hit.end() && cells()[*first].page == rect.page; ++first) {
      const CellRect& c = cells()[*first];
      if (c.x0 <= cx && cx <= c.x1 && c.y0 <= cy && cy <= c.y1) return true;
    }
    return false;
  };
  std::vector<HighlightRect> pieces;
  for (const auto& [lo, hi] : ordered) {
    pieces.clear();
    append_rects(lo, hi, pieces);
    for (const HighlightRect& rect : pieces) {
      if (!inside_hit_cell(rect)) out.push_back(rect);
    }
  }
  for (const std::uint32_t i : hit) {
    const CellRect& c = cells()[i];
    out.push_back({c.page, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0});
  }
  return out;
}

std::optional<std::pair<float, float>> CaretIndex::cell_bounds_at(std::size_t page, float x, float y) const {
  if (lazy_) return page < lazy_->pages() ? page_index(page).cell_bounds_at(page, x, y) : std::nullopt;
  const auto i = cell_at(page, x, y);
  if (!i) return std::nullopt;
  return std::pair{cells()[*i].x0, cells()[*i].x1};
}

}  // namespace layout
