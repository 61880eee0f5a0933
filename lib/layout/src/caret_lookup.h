// The caret index's search structures: everything a query needs beyond the
// lines themselves, built once with the index.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "caret_lines.h"
#include "line_grouping.h"
#include "layout/caret_index.h"
#include "offset_tree.h"

namespace layout {

namespace detail {

// Up to this size, float rounding in the hit test's distance comparisons
// stays far below the margin that lets a search skip lines.
inline constexpr float kFastLimit = 32768.0f;

struct LineGeometry {
  float top = 0, bottom = 0;  // bottom = top + height
  float lo = 0, hi = 0;       // the same, in order
  float ext_lo = 0, ext_hi = 0;
};

}  // namespace detail

struct CaretIndex::Lookup {
  // Every line's spans; the lines view into it.
  detail::SpanStore spans;
  std::vector<CaretLine> lines;
  std::vector<CellRect> cells;

  detail::OffsetTree offsets;
  std::vector<detail::LineGeometry> geometry;  // per line

  // The per-page tables below start at this page: 0 for a whole index,
  // the page itself for the lookup of one page.
  std::size_t page_base = 0;
  std::vector<detail::Range> page_lines;
  std::vector<detail::Range> page_cells;

  // Clicks in a cell look at the lines whose baselines lie in the cell's
  // rows: per line, the largest baseline of its page up to it and the
  // smallest from it on bound that search.
  std::vector<float> baseline_reach;
  std::vector<float> baseline_floor;

  // Clicks outside cells first look for a line in a cell that holds the
  // point (text of a cell reaching past its edges): per line, the largest
  // bottom edge among the page's lines in cells up to it bounds that search.
  std::vector<float> cell_bottom_reach;

  // Clicks outside cells look at each page's lines outside cells (all its
  // lines when every one is in a cell), in order.
  std::vector<detail::Range> page_free;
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

  // Builds everything from `layout`, reusing the buffers of an earlier
  // build.
  void build(const LayoutResult& layout, detail::IndexSize size);
  // The same for the one page `layout.pages[page]`.
  void build_page(const LayoutResult& layout, std::size_t page);
  // The same for a layout that reuses pages of the one `old` was built from.
  void update(const LayoutResult& layout, detail::IndexSize size, const Lookup& old, const detail::ReusedPages& reused);
  // The same taking over `old`, which no index holds any more: the reused
  // lines keep their spans where they are. False, and nothing taken, when
  // the spans of the new pages do not fit the room left in its store.
  bool update_from(const LayoutResult& layout, detail::IndexSize size, Lookup& old, const detail::ReusedPages& reused);

  // The lookup of an index just dropped, kept for the next build to reuse
  // its buffers: the editor builds a new index after every relayout while
  // it still holds the old one, and drops the old one afterwards, so that
  // the buffers of each index serve the one after next. Memory of a long
  // document freed and taken afresh is mapped anew page by page, which
  // costs more than the build itself. One lookup is kept at most; any
  // thread may build or drop indexes.
  static std::unique_ptr<Lookup> take_spare(detail::IndexSize size);
  static void keep_spare(Lookup* dropped);

 private:
  static std::atomic<Lookup*>& spare_slot();
  // Where the lines of a relayout's new pages stand: old lines
  // [first_line, old_end_line) gave way to lines [first_line, new_end_line),
  // the lines of pages [first_page, end_page).
  struct Stretch {
    std::size_t first_page = 0, end_page = 0;
    std::uint32_t first_line = 0, old_end_line = 0, new_end_line = 0;
    // Whether it describes old and new lists of these sizes.
    bool fits(std::size_t old_lines, std::size_t new_lines) const {
      return first_line <= old_end_line && old_end_line <= old_lines && first_line <= new_end_line &&
             new_end_line <= new_lines && new_lines - new_end_line == old_lines - old_end_line;
    }
  };
  // Builds the search structures; given the lookup of the layout a relayout
  // started from, the offset tree and the rows of the reused pages are taken
  // from it.
  void build_search(std::span<const CaretLine> lines, std::span<const CellRect> cells, std::size_t pages,
                    const Lookup* old, const Stretch& stretch);
  void build_free(std::span<const CaretLine> lines, std::size_t page);
  void build_rows(std::span<const CaretLine> lines, const Lookup* old, const Stretch& stretch);
  // Numbers the rows of pages [first, end) from `rows` on; the next free
  // number.
  std::uint32_t number_rows(std::span<const CaretLine> lines, std::size_t first, std::size_t end, std::uint32_t rows);
  Stretch stretch_of(const Lookup& old, const detail::ReusedPages& reused) const;
};

// The index of a layout read in place: what every query needs to find its
// pages is worked out at once, each page's lookup on the first query that
// needs it.
struct CaretIndex::Lazy {
  explicit Lazy(const LayoutResult& layout);
  // The same for a layout that reuses pages of the one `old` read: their
  // ranges are the old ones, moved as their offsets moved.
  Lazy(const LayoutResult& layout, const Lazy& old, const detail::ReusedPages& reused);
  ~Lazy();
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  std::size_t pages() const { return page_ranges.size(); }
  // The lookup of page `p` (< pages()), built on the first call; any thread
  // may ask.
  const Lookup& page(std::size_t p) const;
  // The page holding range `r`.
  std::size_t page_of(std::uint32_t r) const;
  // Every page's lines, built on the first call.
  const std::vector<CaretLine>& lines() const;

  const LayoutResult* layout = nullptr;
  std::vector<CellRect> cells;  // every page's, in page order
  // Per page, the offset ranges its lines are built from: each glyph group's
  // (see PageGroups::ranges) and each caret stop's, those that overlap or
  // meet joined, by start. Every line lies inside one range of its page,
  // and a page has lines exactly when it has ranges.
  std::vector<detail::OffsetSpan> ranges;
  std::vector<detail::Range> page_ranges;
  detail::OffsetTree tree;  // over `ranges`

 private:
  // Appends the ranges of page `p` of the layout, joined.
  void add_ranges(std::size_t p, detail::PageGroups& groups);
  // Joins the ranges from `begin` on that overlap or meet, sorting them;
  // those before `second` and those from it on come sorted, mostly.
  void join_ranges(std::size_t begin, std::size_t second);

  std::vector<detail::OffsetSpan> merged_;  // while joining
  // Per page, owned. Threads that ask about an unbuilt page at once each
  // build it; the first to finish publishes its build, the others drop
  // theirs. No lock: the module runs where there are no threads to lock.
  std::unique_ptr<std::atomic<Lookup*>[]> built_;
  mutable std::atomic<std::vector<CaretLine>*> lines_{nullptr};  // owned
};

}  // namespace layout
