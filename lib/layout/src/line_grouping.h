// Shared by the caret index and the formatting marks: finding lines by
// baseline, and telling which table cell a piece of a line lies in.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "layout/caret_index.h"

namespace layout::detail {

// Two baselines closer than this are one line.
inline constexpr float kSameBaseline = 0.01f;

inline bool same_baseline(float a, float b) { return std::fabs(a - b) < kSameBaseline; }

// A < B for x positions, with NaN after every number, so that sorting by x
// is well defined whatever the input.
inline bool x_before(float a, float b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// Keys added with their ids in increasing id order; `find` gives the
// smallest id whose key lies within kSameBaseline of the value, which is
// what a scan of the keys in order of addition would find first. Only
// finite keys can ever match: the distance to a NaN or an infinity is never
// below the limit.
class BaselineKeys {
 public:
  std::optional<std::uint32_t> find(float value) const;
  void add(float value, std::uint32_t id);
  void clear() { sorted_.clear(); }

 private:
  std::vector<std::pair<float, std::uint32_t>> sorted_;  // by key
};

// The cells of one page, for placing line pieces in them. Finding the cells
// of a row costs time logarithmic in the number of cells plus the cells that
// reach down to it, not a pass over every cell.
class CellFinder {
 public:
  CellFinder() = default;
  explicit CellFinder(std::span<const CellBox> cells) { reset(cells); }
  // Starts over with another page's cells, keeping the buffers.
  void reset(std::span<const CellBox> cells);
  bool empty() const { return cells_.empty(); }

  // Narrows the search to the cells whose rows hold `baseline`, keeping page
  // order. A baseline may lie half a point below a cell's bottom edge but
  // not on or above its top edge: a cell's lines start at its top, so their
  // baselines lie below it, while lowered text of a line just above a table
  // can sit within half a point above the table.
  void select_row(float baseline);
  // Among the selected cells, the first whose columns hold `x` (with half a
  // point of tolerance).
  std::optional<std::uint32_t> cell_at(float x) const;
  bool row_empty() const { return row_.empty(); }
  // Whether the middle of [lo, hi] lies in a selected cell's columns: the
  // test for a line lying inside a table cell.
  bool holds_centre(float lo, float hi) const { return cell_at((lo + hi) / 2).has_value(); }

 private:
  std::span<const CellBox> cells_;
  // Cells whose rows can hold a baseline, by their top less the tolerance,
  // with the largest bottom (plus the tolerance) seen so far in that order.
  std::vector<std::uint32_t> by_top_;
  std::vector<float> tops_;
  std::vector<float> reach_;
  std::vector<std::uint32_t> row_;
  // For each selected cell, the furthest reach left and right of the cells
  // selected before it: a point beyond both can lie in no earlier cell.
  std::vector<float> before_lo_;
  std::vector<float> before_hi_;
  mutable std::size_t last_ = 0;  // the selected cell found last
};

// The table cell each of a line's spans lies in, by the span's centre
// (kOutsideCells for none), in `cell_of`; whether they all lie in one cell
// or all outside cells, so that the line stays whole (`cell_of` is then
// left unfilled). Without cells on the page every line stays whole.
inline constexpr std::uint32_t kOutsideCells = UINT32_MAX;
bool cells_of(std::span<const GlyphSpan> spans, float baseline, CellFinder& cells, std::vector<std::uint32_t>& cell_of);

// A line's spans divided by cell: one piece per cell, plus one for the spans
// outside cells, in order of their leftmost span.
struct LinePiece {
  std::vector<GlyphSpan> spans;
  std::optional<std::uint32_t> cell;
};
void split_by_cell(std::vector<GlyphSpan> spans, float baseline, CellFinder& cells, std::vector<LinePiece>& out);

// Stable sort of spans by x0.
void sort_spans(std::span<GlyphSpan> spans);

// Groups runs by baseline (group_glyphs_by_line), leaving `keys` holding
// the groups' baselines so that more spans can join them. With
// `placed_only`, runs without a single offset (list markers, formatting
// marks, text of inactive headers) are passed over altogether, so that they
// make no group and raise no group's size.
void group_runs(std::span<const GlyphRun> runs, std::vector<LineGroup>& groups, BaselineKeys& keys,
                bool placed_only = false);

}  // namespace layout::detail
