// Queries of the caret index. Lines are found by offset through an interval
// tree, and by point through the lines of one page, with bounds found by
// binary search so that a click on a long page does not walk all of it.
#include "layout/caret_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "caret_lines.h"
#include "line_grouping.h"
#include "offset_tree.h"

namespace layout {

namespace {

// Tolerance around cell edges, and the margin within which lines count as
// equally near in a hit test.
constexpr float kSlack = 0.5f;

// Below this size, float rounding in the hit test's distance comparisons
// stays under 0.012 pt, which kRestartMargin leaves room for.
constexpr float kFastLimit = 32768.0f;
constexpr double kRestartMargin = 0.53;

struct Range {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// 0 inside [top, bottom], else the distance to the nearer edge.
float vertical_distance(float top, float bottom, float y) {
  if (top <= y && y <= bottom) return 0;
  return std::min(std::fabs(y - top), std::fabs(y - bottom));
}

float horizontal_distance(float lo, float hi, float x) {
  if (lo <= x && x <= hi) return 0;
  return std::min(std::fabs(x - lo), std::fabs(x - hi));
}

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

struct CaretIndex::Lookup {
  struct Geometry {
    float top = 0, bottom = 0;  // bottom = top + height
    float lo = 0, hi = 0;       // the same, in order
    float ext_lo = 0, ext_hi = 0;
  };

  detail::OffsetTree offsets;
  std::vector<Geometry> geometry;  // per line

  std::vector<Range> page_lines;
  std::vector<Range> page_cells;

  // Clicks in a cell look at the lines whose baselines lie in the cell's
  // rows: per line, the largest baseline of its page up to it and the
  // smallest from it on bound that search.
  std::vector<float> baseline_reach;
  std::vector<float> baseline_floor;

  // Clicks outside cells look at each page's lines outside cells (all its
  // lines when every one is in a cell), in order.
  std::vector<Range> page_free;
  std::vector<std::uint32_t> free;
  std::vector<char> page_fast;  // the page's free lines allow the bounded search
  // Per free position: the largest bottom edge so far, the smallest top
  // edge from it on, and the last position at or before it whose line lies
  // clearly below every earlier line (restart).
  std::vector<float> free_reach;
  std::vector<float> free_floor;
  std::vector<std::uint32_t> free_restart;

  // Rows for vertical moves: lines of a page that share a baseline.
  std::vector<std::uint32_t> row_of;     // per line
  std::vector<std::uint32_t> row_begin;  // into row_lines, one more than rows
  std::vector<std::uint32_t> row_lines;  // by row, each in line order

  void build(std::span<const CaretLine> lines, std::span<const CellRect> cells, std::size_t pages);

 private:
  void build_free(std::span<const CaretLine> lines, std::size_t page);
  void build_rows(std::span<const CaretLine> lines);
};

void CaretIndex::Lookup::build(std::span<const CaretLine> lines, std::span<const CellRect> cells, std::size_t pages) {
  offsets.build(lines);
  const auto count = static_cast<std::uint32_t>(lines.size());

  geometry.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const CaretLine& line = lines[i];
    Geometry& g = geometry[i];
    g.top = line.top;
    g.bottom = line.top + line.height;
    g.lo = std::min(g.top, g.bottom);
    g.hi = std::max(g.top, g.bottom);
    const float a = line.spans.empty() ? line.end_x : line.spans.front().x0;
    const float b = line.spans.empty() ? line.edge_x : line.spans.back().x1;
    g.ext_lo = std::min(a, b);
    g.ext_hi = std::max(a, b);
  }

  page_lines.assign(pages, {});
  for (std::uint32_t i = 0; i < count;) {
    const std::size_t p = lines[i].page;
    std::uint32_t j = i;
    while (j < count && lines[j].page == p) ++j;
    page_lines[p] = {i, j};
    i = j;
  }
  page_cells.assign(pages, {});
  for (std::uint32_t i = 0; i < cells.size();) {
    const std::size_t p = cells[i].page;
    std::uint32_t j = i;
    while (j < cells.size() && cells[j].page == p) ++j;
    page_cells[p] = {i, j};
    i = j;
  }

  // Baselines that are not numbers are never in a cell's rows; they are
  // left out of the bounds.
  baseline_reach.resize(count);
  baseline_floor.resize(count);
  for (const Range& r : page_lines) {
    float reach = -std::numeric_limits<float>::infinity();
    for (std::uint32_t i = r.begin; i < r.end; ++i) {
      if (lines[i].baseline > reach) reach = lines[i].baseline;
      baseline_reach[i] = reach;
    }
    float floor = std::numeric_limits<float>::infinity();
    for (std::uint32_t i = r.end; i > r.begin; --i) {
      if (lines[i - 1].baseline < floor) floor = lines[i - 1].baseline;
      baseline_floor[i - 1] = floor;
    }
  }

  page_free.assign(pages, {});
  page_fast.assign(pages, 0);
  for (std::size_t p = 0; p < pages; ++p) build_free(lines, p);
  build_rows(lines);
}

void CaretIndex::Lookup::build_free(std::span<const CaretLine> lines, std::size_t page) {
  const Range r = page_lines[page];
  const auto begin = static_cast<std::uint32_t>(free.size());
  for (std::uint32_t i = r.begin; i < r.end; ++i) {
    if (!lines[i].in_cell) free.push_back(i);
  }
  if (free.size() == begin) {
    for (std::uint32_t i = r.begin; i < r.end; ++i) free.push_back(i);
  }
  const auto end = static_cast<std::uint32_t>(free.size());
  page_free[page] = {begin, end};

  bool fast = true;
  float reach = -std::numeric_limits<float>::infinity();
  free_reach.resize(end);
  free_restart.resize(end);
  for (std::uint32_t k = begin; k < end; ++k) {
    const Geometry& g = geometry[free[k]];
    fast = fast && std::fabs(g.top) <= kFastLimit && std::fabs(g.bottom) <= kFastLimit;
    // Whatever line was nearest before, a line whose bottom lies this far
    // below every earlier bottom is nearer to any point below them all.
    const bool restart = k == begin || static_cast<double>(g.hi) > static_cast<double>(reach) + kRestartMargin;
    free_restart[k] = restart ? k : free_restart[k - 1];
    reach = std::max(reach, g.hi);
    free_reach[k] = reach;
  }
  free_floor.resize(end);
  float floor = std::numeric_limits<float>::infinity();
  for (std::uint32_t k = end; k > begin; --k) {
    floor = std::min(floor, geometry[free[k - 1]].lo);
    free_floor[k - 1] = floor;
  }
  page_fast[page] = fast ? 1 : 0;
}

void CaretIndex::Lookup::build_rows(std::span<const CaretLine> lines) {
  row_of.resize(lines.size());
  std::uint32_t rows = 0;
  detail::BaselineKeys keys;
  for (const Range& r : page_lines) {
    keys.clear();
    for (std::uint32_t i = r.begin; i < r.end; ++i) {
      if (const auto found = keys.find(lines[i].baseline)) {
        row_of[i] = *found;
      } else {
        row_of[i] = rows;
        keys.add(lines[i].baseline, rows++);
      }
    }
  }
  row_begin.assign(rows + 1, 0);
  for (const std::uint32_t row : row_of) ++row_begin[row + 1];
  for (std::uint32_t i = 0; i < rows; ++i) row_begin[i + 1] += row_begin[i];
  row_lines.resize(lines.size());
  std::vector<std::uint32_t> fill(row_begin.begin(), row_begin.end() - 1);
  for (std::uint32_t i = 0; i < lines.size(); ++i) row_lines[fill[row_of[i]]++] = i;
}

CaretIndex::CaretIndex() {
  auto lookup = std::make_shared<Lookup>();
  lookup->build({}, {}, 0);
  lookup_ = std::move(lookup);
}

CaretIndex::CaretIndex(const LayoutResult& layout) {
  detail::build_caret_lines(layout, lines_, cells_);
  auto lookup = std::make_shared<Lookup>();
  lookup->build(lines_, cells_, layout.pages.size());
  lookup_ = std::move(lookup);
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
  if (lines_.empty()) return std::nullopt;
  const CaretLine* line = nullptr;
  float x = 0;
  if (const auto i = containing_line(offset)) {
    line = &lines_[*i];
    x = line_caret_x(*line, offset);
  } else {
    const auto reach = lookup_->offsets.furthest_reaching(offset);
    line = &lines_[reach ? *reach : 0];
    x = line->end_x;
  }
  return CaretPlace{line->page, x, line->top, line->height, line->baseline};
}

std::optional<std::size_t> CaretIndex::cell_at(std::size_t page, float x, float y) const {
  if (page >= lookup_->page_cells.size()) return std::nullopt;
  const Range r = lookup_->page_cells[page];
  for (std::uint32_t i = r.begin; i < r.end; ++i) {
    const CellRect& c = cells_[i];
    if (c.x0 <= x && x <= c.x1 && c.y0 <= y && y <= c.y1) return i;
  }
  return std::nullopt;
}

Offset CaretIndex::hit_test(std::size_t page, float x, float y) const {
  if (page >= lookup_->page_lines.size()) return 0;
  if (const auto cell = cell_at(page, x, y)) return hit_in_cell(page, cells_[*cell], x, y);
  return hit_free(page, x, y);
}

Offset CaretIndex::hit_in_cell(std::size_t page, const CellRect& cell, float x, float y) const {
  const Lookup& lk = *lookup_;
  const float row_lo = cell.y0 - kSlack;
  const float row_hi = cell.y1 + kSlack;
  const float col_lo = cell.x0 - kSlack;
  const float col_hi = cell.x1 + kSlack;

  // Lines before `from` all have baselines above the row, lines from `to`
  // on all below it.
  const Range r = lk.page_lines[page];
  const auto reach_begin = lk.baseline_reach.begin();
  const auto floor_begin = lk.baseline_floor.begin();
  const auto from = static_cast<std::uint32_t>(
      std::lower_bound(reach_begin + r.begin, reach_begin + r.end, row_lo) - reach_begin);
  const auto to = static_cast<std::uint32_t>(
      std::upper_bound(floor_begin + from, floor_begin + r.end, row_hi) - floor_begin);

  const CaretLine* best = nullptr;
  float best_distance = 0;
  for (std::uint32_t i = from; i < to; ++i) {
    const CaretLine& line = lines_[i];
    const Lookup::Geometry& g = lk.geometry[i];
    if (!(row_lo <= line.baseline && line.baseline <= row_hi)) continue;
    if (!(g.ext_lo <= col_hi && g.ext_hi >= col_lo)) continue;
    const float d = vertical_distance(g.top, g.bottom, y);
    if (best == nullptr || d < best_distance) {
      best = &line;
      best_distance = d;
    }
  }
  if (best == nullptr) return cell.offset;
  if (best->spans.empty()) {
    return col_lo <= best->end_x && best->end_x <= col_hi ? best->end : cell.offset;
  }
  // Only the glyphs inside the cell take part; no end-of-line candidate.
  Offset result = best->start;
  float nearest = std::numeric_limits<float>::max();
  bool any = false;
  for (const GlyphSpan& s : best->spans) {
    const float centre = (s.x0 + s.x1) / 2;
    if (!(col_lo <= centre && centre <= col_hi)) continue;
    any = true;
    if (const float d = std::fabs(x - s.x0); d < nearest) {
      nearest = d;
      result = s.offset;
    }
    if (const float d = std::fabs(x - s.x1); d < nearest) {
      nearest = d;
      result = s.offset + 1;
    }
  }
  return any ? result : cell.offset;
}

Offset CaretIndex::hit_free(std::size_t page, float x, float y) const {
  const Lookup& lk = *lookup_;
  const Range r = lk.page_free[page];
  if (r.begin == r.end) return 0;

  // Lines are taken in order; a line replaces the best so far when it is
  // nearer vertically by more than kSlack, or about as near (within kSlack)
  // and nearer horizontally. With the page's coordinates of sensible size
  // the walk can start at the last line that is bound to replace every
  // line before it (all of them lie above y, it clearly lowest), and stop
  // once every remaining line lies further below y than the best's
  // distance allows.
  const bool fast = lk.page_fast[page] != 0 && std::fabs(y) <= kFastLimit;
  std::uint32_t k = r.begin;
  if (fast) {
    const auto reach_begin = lk.free_reach.begin();
    const auto above = static_cast<std::uint32_t>(
        std::upper_bound(reach_begin + r.begin, reach_begin + r.end, y) - reach_begin);
    if (above > r.begin) k = lk.free_restart[above - 1];
  }

  std::uint32_t best = 0;
  bool found = false;
  float best_v = 0;
  float best_h = 0;
  for (; k < r.end; ++k) {
    if (fast && found) {
      const float floor = lk.free_floor[k];
      if (floor > y && floor - y > best_v + kSlack) break;
    }
    const std::uint32_t i = lk.free[k];
    const Lookup::Geometry& g = lk.geometry[i];
    const float v = vertical_distance(g.top, g.bottom, y);
    const float h = horizontal_distance(g.ext_lo, g.ext_hi, x);
    if (!found || v < best_v - kSlack || (v <= best_v + kSlack && h < best_h)) {
      best = i;
      found = true;
      best_v = v;
      best_h = h;
    }
  }
  return nearest_offset(lines_[best], x);
}

Offset CaretIndex::vertical_move(Offset offset, bool down, float x) const {
  const auto i = containing_line(offset);
  if (!i) return offset;
  const Lookup& lk = *lookup_;
  const std::uint32_t row = lk.row_of[*i];
  if (down ? row + 1 >= lk.row_begin.size() - 1 : row == 0) return offset;
  const std::uint32_t target = down ? row + 1 : row - 1;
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
  return nearest_offset(lines_[*pick], x);
}

Offset CaretIndex::line_start(Offset offset) const {
  const auto i = containing_line(offset);
  return i ? lines_[*i].start : offset;
}

Offset CaretIndex::line_end(Offset offset) const {
  const auto i = containing_line(offset);
  return i ? lines_[*i].end : offset;
}

void CaretIndex::append_rects(Offset lo, Offset hi, std::vector<HighlightRect>& out) const {
  std::vector<std::uint32_t> touched;
  lookup_->offsets.overlapping(lo, hi, touched);
  for (const std::uint32_t i : touched) {
    const CaretLine& line = lines_[i];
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
  for (std::uint32_t i = 0; i < cells_.size(); ++i) {
    const Offset o = cells_[i].offset;
    if (std::any_of(ordered.begin(), ordered.end(), [&](const OffsetRange& r) { return r.first <= o && o <= r.second; }))
      hit.push_back(i);
  }
  std::vector<Offset> starts;
  starts.reserve(hit.size());
  for (const std::uint32_t i : hit) starts.push_back(cells_[i].offset);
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
                                  [&](std::uint32_t i, std::size_t page) { return cells_[i].page < page; });
    for (; first != hit.end() && cells_[*first].page == rect.page; ++first) {
      const CellRect& c = cells_[*first];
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
    const CellRect& c = cells_[i];
    out.push_back({c.page, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0});
  }
  return out;
}

std::optional<std::pair<float, float>> CaretIndex::cell_bounds_at(std::size_t page, float x, float y) const {
  const auto i = cell_at(page, x, y);
  if (!i) return std::nullopt;
  return std::pair{cells_[*i].x0, cells_[*i].x1};
}

}  // namespace layout
