// Shared by the caret index and the formatting marks: finding lines by
// baseline, and telling which table cell a piece of a line lies in.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "layout/caret_index.h"
#include "offset_tree.h"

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
  // Half a point of tolerance around cell edges.
  static constexpr float kCellSlack = 0.5f;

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
  std::optional<std::uint32_t> cell_at(float x) const {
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
  bool row_empty() const { return row_.empty(); }
  // Whether the middle of [lo, hi] lies in a selected cell's columns: the
  // test for a line lying inside a table cell.
  bool holds_centre(float lo, float hi) const { return cell_at((lo + hi) / 2).has_value(); }
  // Among the selected cells, the one whose text holds `offset`: a cell's
  // text runs from its offset to the next larger offset of a cell of the
  // page (to the end, for the last); of nested cells, the innermost. What a
  // cell draws past its edges (the caret stop after trailing spaces, a tab
  // stop or a word wider than the cell) is still its own.
  std::optional<std::uint32_t> owner(Offset offset) const;

 private:
  std::span<const CellBox> cells_;
  // Cells whose rows can hold a baseline, by their top less the tolerance,
  // with the largest bottom (plus the tolerance) seen so far in that order.
  std::vector<std::uint32_t> by_top_;
  std::vector<float> tops_;
  std::vector<float> reach_;
  std::vector<std::uint32_t> row_;
  std::vector<Offset> starts_;  // the cells' offsets, sorted, once each
  // For each selected cell, the furthest reach left and right of the cells
  // selected before it: a point beyond both can lie in no earlier cell.
  std::vector<float> before_lo_;
  std::vector<float> before_hi_;
  mutable std::size_t last_ = 0;  // the selected cell found last
};

// Whether a line's spans all lie in one table cell or all outside cells, so
// that the line stays whole. Where the page has cells in the line's row,
// `cell_of` receives the cell of each span, by its centre (kOutsideCells for
// none); otherwise the line stays whole and `cell_of` is left as it was.
inline constexpr std::uint32_t kOutsideCells = UINT32_MAX;
bool cells_of(std::span<const GlyphSpan> spans, float baseline, CellFinder& cells, std::vector<std::uint32_t>& cell_of);

// The glyphs (and inline objects) of one page grouped by baseline, for
// lines to be built from: a glyph run joins the first group, in order of
// creation, whose baseline lies within kSameBaseline of its own, and an
// object the group of its baseline (the bottom of its box less how far it
// reaches below the baseline). Used in two steps, so that the caller
// chooses where the spans go: `plan` groups and counts, `fill` writes.
class PageGroups {
 public:
  struct Group {
    float baseline = 0;
    float size = 0;         // the largest run size on it
    std::size_t begin = 0;  // the group's first slot, from where `fill` writes
    std::size_t count = 0;  // its spans, once filled
    // Once filled: whether the spans came in x order, their smallest and
    // largest offsets, and (when in x order) the right x of the last with
    // the largest offset. Saves the caller a pass over the spans.
    bool in_x_order = true;
    Offset smallest = kNoOffset;
    Offset largest = 0;
    float largest_x1 = 0;
    float last_x0 = -std::numeric_limits<float>::infinity();
  };
  // The tallest object on a baseline, above and below it.
  struct Objects {
    float ascent = 0;
    float descent = 0;
  };

  // Groups the runs, passing over those without a single offset when
  // `placed_only` (they then open no group and size none), and the objects
  // that carry offsets. Gives the number of slots `fill` needs.
  std::size_t plan(std::span<const GlyphRun> runs, std::span<const ImageBox> objects, bool placed_only);
  // Writes every group's spans from `slots` on (each group contiguous, in
  // the order met) and sets their counts.
  void fill(GlyphSpan* slots);

  // The offset range of every group `plan` makes of these runs and objects
  // with `placed_only`, without writing a span: from its smallest offset to
  // one past its largest, which holds every line built from the group.
  // Appended to `out` in order of creation.
  void ranges(std::span<const GlyphRun> runs, std::span<const ImageBox> objects, std::vector<OffsetSpan>& out);

  std::span<const Group> groups() const { return groups_; }
  // The objects on `baseline` (within kSameBaseline); zero without any.
  Objects objects_at(float baseline) const;

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::span<const GlyphRun> runs_;
  std::span<const ImageBox> objects_;
  std::vector<Group> groups_;
  BaselineKeys keys_;
  std::vector<std::uint32_t> run_group_;
  std::vector<std::uint32_t> object_group_;
  std::vector<Objects> object_metrics_;
  BaselineKeys object_keys_;
};

// Divides a line's spans by the table cell they lie in, in place: one piece
// per cell plus one for the spans outside cells, in order of their leftmost
// span, each keeping the spans' order. Each piece is given to `piece`
// (spans, cell or none). `cell_of` and `scratch` are working buffers.
template <class OnPiece>
void split_by_cell(std::span<GlyphSpan> spans, float baseline, CellFinder& cells, std::vector<std::uint32_t>& cell_of,
                   std::vector<GlyphSpan>& scratch, OnPiece&& piece) {
  auto cell = [](std::uint32_t id) { return id == kOutsideCells ? std::nullopt : std::optional<std::uint32_t>(id); };
  if (cells_of(spans, baseline, cells, cell_of)) {
    const bool assigned = !cells.empty() && !cells.row_empty() && !spans.empty();
    piece(spans, assigned ? cell(cell_of[0]) : std::nullopt);
    return;
  }
  constexpr std::uint32_t kTaken = UINT32_MAX - 1;  // a span already given to a piece
  scratch.assign(spans.begin(), spans.end());
  std::size_t filled = 0;
  for (std::size_t i = 0; i < scratch.size(); ++i) {
    const std::uint32_t id = cell_of[i];
    if (id == kTaken) continue;
    const std::size_t begin = filled;
    for (std::size_t j = i; j < scratch.size(); ++j) {
      if (cell_of[j] == id) {
        spans[filled++] = scratch[j];
        cell_of[j] = kTaken;
      }
    }
    piece(spans.subspan(begin, filled - begin), cell(id));
  }
}

// Stable sort of spans by x0.
void sort_spans(std::span<GlyphSpan> spans);

}  // namespace layout::detail
