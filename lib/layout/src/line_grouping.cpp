#include "line_grouping.h"

#include <algorithm>
#include <limits>

namespace layout::detail {

namespace {

// Half a point of tolerance around cell edges.
constexpr float kCellSlack = 0.5f;

bool key_before(const std::pair<float, std::uint32_t>& entry, float value) { return entry.first < value; }

}  // namespace

std::optional<std::uint32_t> BaselineKeys::find(float value) const {
  if (!std::isfinite(value)) return std::nullopt;
  // Every key within the limit lies inside this window: below 2^17 the
  // window's rounding is far smaller than its margin, and above it two
  // distinct floats are already further apart than the limit, so only the
  // value itself can match.
  const float from = value - 2 * kSameBaseline;
  const float to = value + 2 * kSameBaseline;
  std::optional<std::uint32_t> best;
  for (auto it = std::lower_bound(sorted_.begin(), sorted_.end(), from, key_before);
       it != sorted_.end() && it->first <= to; ++it) {
    if (same_baseline(it->first, value) && (!best || it->second < *best)) best = it->second;
  }
  return best;
}

void BaselineKeys::add(float value, std::uint32_t id) {
  if (!std::isfinite(value)) return;
  // Lines mostly come top to bottom, so the common insertion is at the end.
  auto it = sorted_.end();
  if (!sorted_.empty() && !(sorted_.back().first <= value)) {
    it = std::upper_bound(sorted_.begin(), sorted_.end(), value,
                          [](float v, const std::pair<float, std::uint32_t>& e) { return v < e.first; });
  }
  sorted_.insert(it, {value, id});
}

void CellFinder::reset(std::span<const CellBox> cells) {
  cells_ = cells;
  by_top_.clear();
  tops_.clear();
  reach_.clear();
  row_.clear();
  if (cells.empty()) return;
  for (std::uint32_t i = 0; i < cells.size(); ++i) {
    // A cell with an edge that is not a number holds no baseline.
    if (!std::isnan(cells[i].y0 - kCellSlack) && !std::isnan(cells[i].y1 + kCellSlack)) by_top_.push_back(i);
  }
  std::stable_sort(by_top_.begin(), by_top_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return cells[a].y0 - kCellSlack < cells[b].y0 - kCellSlack; });
  tops_.reserve(by_top_.size());
  reach_.reserve(by_top_.size());
  float reach = -std::numeric_limits<float>::infinity();
  for (const std::uint32_t i : by_top_) {
    tops_.push_back(cells[i].y0 - kCellSlack);
    reach = std::max(reach, cells[i].y1 + kCellSlack);
    reach_.push_back(reach);
  }
}

void CellFinder::select_row(float baseline) {
  row_.clear();
  // Cells that start at or above the baseline, walked upwards until none
  // of the cells further up reaches down to it.
  std::size_t k = static_cast<std::size_t>(std::upper_bound(tops_.begin(), tops_.end(), baseline) - tops_.begin());
  while (k > 0 && reach_[k - 1] >= baseline) {
    --k;
    const CellBox& c = cells_[by_top_[k]];
    if (c.y0 < baseline && baseline <= c.y1 + kCellSlack) row_.push_back(by_top_[k]);
  }
  std::sort(row_.begin(), row_.end());
  before_lo_.resize(row_.size());
  before_hi_.resize(row_.size());
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < row_.size(); ++k) {
    before_lo_[k] = lo;
    before_hi_[k] = hi;
    const CellBox& c = cells_[row_[k]];
    // A bound that is not a number could hold anything: keep it open.
    lo = std::isnan(c.x0 - kCellSlack) ? -std::numeric_limits<float>::infinity() : std::min(lo, c.x0 - kCellSlack);
    hi = std::isnan(c.x1 + kCellSlack) ? std::numeric_limits<float>::infinity() : std::max(hi, c.x1 + kCellSlack);
  }
  last_ = 0;
}

std::optional<std::uint32_t> CellFinder::cell_at(float x) const {
  auto holds = [&](std::size_t k) {
    const CellBox& c = cells_[row_[k]];
    return c.x0 - kCellSlack <= x && x <= c.x1 + kCellSlack;
  };
  // The glyphs of a line come left to right, mostly many in one cell: try
  // the cell found last, which is the first to hold x when no cell before
  // it reaches x.
  if (last_ < row_.size() && holds(last_) && (x < before_lo_[last_] || x > before_hi_[last_])) return row_[last_];
  for (std::size_t k = 0; k < row_.size(); ++k) {
    if (holds(k)) {
      last_ = k;
      return row_[k];
    }
  }
  return std::nullopt;
}

bool cells_of(std::span<const GlyphSpan> spans, float baseline, CellFinder& cells, std::vector<std::uint32_t>& cell_of) {
  if (cells.empty()) return true;
  cells.select_row(baseline);
  if (cells.row_empty()) return true;
  cell_of.resize(spans.size());
  bool one = true;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    cell_of[i] = cells.cell_at((spans[i].x0 + spans[i].x1) * 0.5f).value_or(kOutsideCells);
    one = one && cell_of[i] == cell_of[0];
  }
  return one;
}

void split_by_cell(std::vector<GlyphSpan> spans, float baseline, CellFinder& cells, std::vector<LinePiece>& out) {
  out.clear();
  std::vector<std::uint32_t> cell_of;
  auto cell = [](std::uint32_t id) { return id == kOutsideCells ? std::nullopt : std::optional<std::uint32_t>(id); };
  if (cells_of(spans, baseline, cells, cell_of)) {
    const std::optional<std::uint32_t> only = cell_of.empty() ? std::nullopt : cell(cell_of[0]);
    out.push_back({std::move(spans), only});
    return;
  }
  for (std::size_t i = 0; i < spans.size(); ++i) {
    auto piece = std::find_if(out.begin(), out.end(), [&](const LinePiece& p) { return p.cell == cell(cell_of[i]); });
    if (piece == out.end()) {
      out.push_back({{}, cell(cell_of[i])});
      piece = out.end() - 1;
    }
    piece->spans.push_back(spans[i]);
  }
}

void sort_spans(std::span<GlyphSpan> spans) {
  const auto by_x = [](const GlyphSpan& a, const GlyphSpan& b) { return x_before(a.x0, b.x0); };
  // Lines are mostly laid out left to right already.
  if (!std::is_sorted(spans.begin(), spans.end(), by_x)) std::stable_sort(spans.begin(), spans.end(), by_x);
}

void group_runs(std::span<const GlyphRun> runs, std::vector<LineGroup>& groups, BaselineKeys& keys,
                bool placed_only) {
  // Groups first, then each group's spans in one allocation.
  std::vector<std::uint32_t> group_of(runs.size(), UINT32_MAX);
  std::vector<std::size_t> glyphs;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const GlyphRun& run = runs[r];
    if (placed_only && std::none_of(run.glyphs.begin(), run.glyphs.end(),
                                    [](const Glyph& g) { return g.offset != kNoOffset; })) {
      continue;
    }
    std::uint32_t id = 0;
    if (const auto found = keys.find(run.baseline)) {
      id = *found;
    } else {
      id = static_cast<std::uint32_t>(groups.size());
      groups.push_back({run.baseline, 0.0f, {}});
      keys.add(run.baseline, id);
    }
    if (id >= glyphs.size()) glyphs.resize(id + 1, 0);
    glyphs[id] += run.glyphs.size();
    LineGroup& group = groups[id];
    group.size = std::max(group.size, run.size);
    group_of[r] = id;
  }
  for (std::size_t id = 0; id < glyphs.size(); ++id) groups[id].spans.reserve(groups[id].spans.size() + glyphs[id]);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (group_of[r] == UINT32_MAX) continue;
    std::vector<GlyphSpan>& spans = groups[group_of[r]].spans;
    for (const Glyph& g : runs[r].glyphs) {
      if (g.offset != kNoOffset) spans.push_back({g.offset, g.x, g.x + g.advance});
    }
  }
}

}  // namespace layout::detail

namespace layout {

std::vector<LineGroup> group_glyphs_by_line(std::span<const GlyphRun> runs) {
  std::vector<LineGroup> groups;
  detail::BaselineKeys keys;
  detail::group_runs(runs, groups, keys);
  return groups;
}

}  // namespace layout
