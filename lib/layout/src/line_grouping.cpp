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

CellFinder::CellFinder(std::span<const CellBox> cells) : cells_(cells) {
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
    if (c.y0 - kCellSlack <= baseline && baseline <= c.y1 + kCellSlack) row_.push_back(by_top_[k]);
  }
  std::sort(row_.begin(), row_.end());
}

std::optional<std::uint32_t> CellFinder::cell_at(float x) const {
  for (const std::uint32_t i : row_) {
    const CellBox& c = cells_[i];
    if (c.x0 - kCellSlack <= x && x <= c.x1 + kCellSlack) return i;
  }
  return std::nullopt;
}

void split_by_cell(std::vector<GlyphSpan> spans, float baseline, CellFinder& cells, std::vector<LinePiece>& out) {
  out.clear();
  if (cells.empty()) {
    out.push_back({std::move(spans), std::nullopt});
    return;
  }
  cells.select_row(baseline);
  for (const GlyphSpan& s : spans) {
    const auto cell = cells.cell_at((s.x0 + s.x1) * 0.5f);
    auto piece = std::find_if(out.begin(), out.end(), [&](const LinePiece& p) { return p.cell == cell; });
    if (piece == out.end()) {
      out.push_back({{}, cell});
      piece = out.end() - 1;
    }
    piece->spans.push_back(s);
  }
}

void sort_spans(std::vector<GlyphSpan>& spans) {
  std::stable_sort(spans.begin(), spans.end(),
                   [](const GlyphSpan& a, const GlyphSpan& b) { return x_before(a.x0, b.x0); });
}

void group_runs(std::span<const GlyphRun> runs, std::vector<LineGroup>& groups, BaselineKeys& keys,
                bool placed_only) {
  for (const GlyphRun& run : runs) {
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
    LineGroup& group = groups[id];
    group.size = std::max(group.size, run.size);
    for (const Glyph& g : run.glyphs) {
      if (g.offset != kNoOffset) group.spans.push_back({g.offset, g.x, g.x + g.advance});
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
