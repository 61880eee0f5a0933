// Building the caret index's search structures.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "caret_lookup.h"
#include "line_grouping.h"

namespace layout {

namespace {

// A line whose bottom lies this far below the bottoms of all the page's
// earlier lines is nearer than any of them to a point below them all, even
// after float rounding (see kFastLimit).
constexpr double kRestartMargin = 0.53;

// Buffers for this many spans are kept whatever the document's size.
constexpr std::size_t kSmallSpans = std::size_t{1} << 16;

}  // namespace

// Taking the pointer out with an exchange hands it to one caller only, so two threads building at
// once never share a Lookup. The spare still holds its last contents, which the next build
// overwrites; what it brings is buffers already allocated.
std::unique_ptr<CaretIndex::Lookup> CaretIndex::Lookup::take_spare(detail::IndexSize size) {
  // The capacity is weighed against the new size: a spare with room for 1,000,000 spans is freed
  // here when the layout has fewer than 184,464 (1,000,000 / 4 - 65,536), while one with room for
  // 262,144 passes even for an empty layout.
  std::unique_ptr<Lookup> spare(spare_slot().exchange(nullptr));
  // A short document after a long one should not keep the long one's
  // memory.
  if (spare == nullptr || spare->spans.capacity() / 4 > size.spans + kSmallSpans) return std::make_unique<Lookup>();
  return spare;
}

// The slot takes ownership of `dropped` and whatever it held before is deleted, so at most one
// spare waits at a time. A null `dropped` just empties the slot.
void CaretIndex::Lookup::keep_spare(Lookup* dropped) { delete spare_slot().exchange(dropped); }

std::atomic<CaretIndex::Lookup*>& CaretIndex::Lookup::spare_slot() {
  static std::atomic<Lookup*> slot{nullptr};
  return slot;
}

// With no old index to draw on, build_search computes each table from the lines; the empty Stretch
// is not read for splicing.
void CaretIndex::Lookup::build(const LayoutResult& layout, detail::IndexSize size) {
  page_base = 0;
  detail::build_caret_lines(layout, size, lines, cells, spans);
  build_search(lines, cells, layout.pages.size(), nullptr, Stretch{});
}

// The lines carry the page's number in the document, while the per-page tables here have a single
// entry; `page_base` is what turns the one into the other, so it must be set before build_search.
void CaretIndex::Lookup::build_page(const LayoutResult& layout, std::size_t page) {
  page_base = page;
  detail::build_page_lines(layout, page, lines, cells, spans);
  // Moving the lines to a smaller buffer leaves their spans valid, as those are views into `spans`
  // and not into `lines`.
  lines.shrink_to_fit();
  build_search(lines, cells, 1, nullptr, Stretch{});
}

// The reused spans are copied into this index's own store, so `old` is only read and can go on
// answering lookups.
void CaretIndex::Lookup::update(const LayoutResult& layout, detail::IndexSize size, const Lookup& old,
                                const detail::ReusedPages& reused) {
  page_base = 0;
  detail::update_caret_lines(layout, size, reused, true, old.lines, old.cells, old.page_lines, old.page_cells, lines,
                             cells, spans);
  build_search(lines, cells, layout.pages.size(), &old, stretch_of(old, reused));
}

// Says in lines what `reused` says in pages. It must run after `lines` has been filled, and relies
// on the lines being ordered by page for its binary searches.
CaretIndex::Lookup::Stretch CaretIndex::Lookup::stretch_of(const Lookup& old, const detail::ReusedPages& reused) const {
  const auto line_of = [](std::span<const CaretLine> in, std::size_t page) {
    const auto it = std::partition_point(in.begin(), in.end(), [&](const CaretLine& l) { return l.page < page; });
    return static_cast<std::uint32_t>(it - in.begin());
  };
  Stretch s;
  s.first_page = reused.first;
  s.end_page = reused.end;
  s.first_line = line_of(lines, reused.first);
  s.new_end_line = line_of(lines, reused.end);
  // The end page is counted in the new layout, so the shift is taken off for the old one: if old
  // pages 3 and 4 became new pages 3 to 5, `end` is 6, `shift` is 1, and the old stretch ends
  // before page 5.
  s.old_end_line = line_of(old.lines, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(reused.end) - reused.shift));
  return s;
}

// Like update, but takes over the old store instead of copying from it. On false nothing has been
// changed and `old` is still whole; on true its store is gone and its spans hold the new offsets,
// so it must not be used for lookups any more.
bool CaretIndex::Lookup::update_from(const LayoutResult& layout, detail::IndexSize size, Lookup& old,
                                     const detail::ReusedPages& reused) {
  // Only the pages built anew take slots, one for each glyph and image; spans of reused pages stay
  // in the slots they have.
  std::size_t needed = 0;
  for (std::size_t p = reused.first; p < reused.end; ++p) {
    const Page& page = layout.pages[p];
    for (const GlyphRun& run : page.runs) needed += run.glyphs.size();
    needed += page.images.size();
  }
  if (needed > old.spans.room()) return false;
  page_base = 0;
  // The swap moves the buffer's pointer and not the spans, so the views in `old.lines` still point
  // at the right slots, now owned by this index. It has to come before update_caret_lines, which
  // needs the store those views lead into.
  spans.swap(old.spans);
  detail::update_caret_lines(layout, size, reused, false, old.lines, old.cells, old.page_lines, old.page_cells, lines,
                             cells, spans);
  build_search(lines, cells, layout.pages.size(), &old, stretch_of(old, reused));
  return true;
}

// The order matters: the geometry and the page ranges come first because build_free reads both,
// and build_rows reads the page ranges. A table can be spliced from `old` because its values
// depend on nothing outside the line's own page, or can be renumbered by a constant.
void CaretIndex::Lookup::build_search(std::span<const CaretLine> lines, std::span<const CellRect> cells,
                                      std::size_t pages, const Lookup* old, const Stretch& stretch) {
  if (old != nullptr) {
    offsets.update(lines, old->offsets, stretch.first_line, stretch.old_end_line, stretch.new_end_line);
  } else {
    offsets.build(lines);
  }
  const auto count = static_cast<std::uint32_t>(lines.size());
  // Per-line values that depend only on the line's own page: those of
  // reused pages are the old ones, moved with their lines.
  const bool splice = old != nullptr && stretch.fits(old->lines.size(), count) && stretch.end_page <= pages;
  // The lines [first, last) are computed below; the others come from `old`. Without a splice that
  // is the whole index.
  const std::uint32_t first = splice ? stretch.first_line : 0;
  const std::uint32_t last = splice ? stretch.new_end_line : count;
  // Copies the old values before and after the stretch and leaves the gap between for the caller
  // to fill. With first_line 100, old_end_line 140 and new_end_line 145, old entries from 140 on
  // land from 145 on.
  const auto keep = [&](auto& out, const auto& was) {
    out.resize(count);
    if (!splice) return;
    std::copy(was.begin(), was.begin() + stretch.first_line, out.begin());
    std::copy(was.begin() + stretch.old_end_line, was.end(), out.begin() + stretch.new_end_line);
  };

  // Without an old index the table is passed as its own source, which is harmless: `splice` is
  // then false and `keep` returns before reading it.
  keep(geometry, old != nullptr ? old->geometry : geometry);
  for (std::uint32_t i = first; i < last; ++i) {
    const CaretLine& line = lines[i];
    detail::LineGeometry& g = geometry[i];
    g.top = line.top;
    g.bottom = line.top + line.height;
    // Top and bottom are ordered here because a negative height would put the bottom above the
    // top.
    g.lo = std::min(g.top, g.bottom);
    g.hi = std::max(g.top, g.bottom);
    // A line without spans has no glyph edges to measure, so its extent comes from `end_x` and
    // `edge_x`. The two ends are then put in order, as the first span need not be the leftmost.
    const float a = line.spans.empty() ? line.end_x : line.spans.front().x0;
    const float b = line.spans.empty() ? line.edge_x : line.spans.back().x1;
    g.ext_lo = std::min(a, b);
    g.ext_hi = std::max(a, b);
  }

  // Since lines are ordered by page, each page's lines are one run. A page without lines keeps {0,
  // 0}, so its `begin` says nothing about where its lines would be.
  page_lines.assign(pages, {});
  for (std::uint32_t i = 0; i < count;) {
    const std::size_t p = lines[i].page;
    std::uint32_t j = i;
    while (j < count && lines[j].page == p) ++j;
    page_lines[p - page_base] = {i, j};
    i = j;
  }
  page_cells.assign(pages, {});
  for (std::uint32_t i = 0; i < cells.size();) {
    const std::size_t p = cells[i].page;
    std::uint32_t j = i;
    while (j < cells.size() && cells[j].page == p) ++j;
    page_cells[p - page_base] = {i, j};
    i = j;
  }
  const std::size_t first_page = splice ? stretch.first_page : 0;
  const std::size_t end_page = splice ? stretch.end_page : pages;

  // Baselines that are not numbers are never in a cell's rows; they are
  // left out of the bounds.
  keep(baseline_reach, old != nullptr ? old->baseline_reach : baseline_reach);
  keep(baseline_floor, old != nullptr ? old->baseline_floor : baseline_floor);
  // Running greatest baseline from the page's top, and running least from its end. Baselines 10,
  // 30, 20 give a reach of 10, 30, 30 and a floor of 10, 20, 20. Neither ever decreases within a
  // page, even where the baselines themselves do. Both start afresh on each page, which is what
  // lets reused pages keep their values.
  for (std::size_t p = first_page; p < end_page; ++p) {
    const detail::Range r = page_lines[p];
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

  keep(cell_bottom_reach, old != nullptr ? old->cell_bottom_reach : cell_bottom_reach);
  // The greatest bottom of the page's cell lines up to and including each line; it stays at minus
  // infinity until the first line in a cell.
  for (std::size_t p = first_page; p < end_page; ++p) {
    const detail::Range r = page_lines[p];
    float reach = -std::numeric_limits<float>::infinity();
    for (std::uint32_t i = r.begin; i < r.end; ++i) {
      if (lines[i].in_cell) reach = std::max(reach, geometry[i].bottom);  // a NaN leaves it
      cell_bottom_reach[i] = reach;
    }
  }

  // The free lists cannot go through `keep`: they hold one entry for each listed line, not for
  // each line, so their positions shift by a different amount than the line indices do.
  free.clear();
  page_free.assign(pages, {});
  page_fast.assign(pages, 0);
  const std::size_t old_pages = old != nullptr ? old->page_free.size() : 0;
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(pages) - static_cast<std::ptrdiff_t>(old_pages);
  const auto old_end_page = static_cast<std::ptrdiff_t>(stretch.end_page) - shift;
  // The stretch must name pages the old index has; otherwise the old ranges cannot be looked up
  // and each page is made anew.
  if (!splice || stretch.first_page > old_pages || old_end_page < 0 || static_cast<std::size_t>(old_end_page) > old_pages) {
    for (std::size_t p = 0; p < pages; ++p) build_free(lines, p);
  } else {
    // The free lines of reused pages are the old ones, their indices and
    // positions moved with the lines and the pages made anew.
    const auto free_start = [&](std::size_t page) {
      // A page's `begin` is usable even when the page lists nothing, as build_free records the
      // current end of the list for it. One past the last page stands for the end of the list.
      return page < old_pages ? old->page_free[page].begin : static_cast<std::uint32_t>(old->free.size());
    };
    // Lines ahead of the stretch have the same indices in both indexes, so this part is copied
    // without change.
    const std::uint32_t kept = free_start(stretch.first_page);
    free.assign(old->free.begin(), old->free.begin() + kept);
    free_reach.assign(old->free_reach.begin(), old->free_reach.begin() + kept);
    free_floor.assign(old->free_floor.begin(), old->free_floor.begin() + kept);
    free_restart.assign(old->free_restart.begin(), old->free_restart.begin() + kept);
    for (std::size_t p = 0; p < stretch.first_page; ++p) {
      page_free[p] = old->page_free[p];
      page_fast[p] = old->page_fast[p];
    }
    // build_free appends, so the new pages must be made after the head is in place and before the
    // tail is added.
    for (std::size_t p = stretch.first_page; p < stretch.end_page; ++p) build_free(lines, p);
    const std::uint32_t from = free_start(static_cast<std::size_t>(old_end_page));
    const std::uint32_t to = static_cast<std::uint32_t>(free.size());
    for (std::size_t k = from; k < old->free.size(); ++k) {
      free.push_back(old->free[k] - stretch.old_end_line + stretch.new_end_line);
      free_reach.push_back(old->free_reach[k]);
      free_floor.push_back(old->free_floor[k]);
      free_restart.push_back(old->free_restart[k] - from + to);
    }
    for (std::size_t p = stretch.end_page; p < pages; ++p) {
      const detail::Range r = old->page_free[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) - shift)];
      page_free[p] = {r.begin - from + to, r.end - from + to};
      page_fast[p] = old->page_fast[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) - shift)];
    }
  }
  build_rows(lines, old, stretch);
}

// Appends one page's entries to the free tables, so pages must be given in order, with `geometry`
// and `page_lines` already filled.
void CaretIndex::Lookup::build_free(std::span<const CaretLine> lines, std::size_t page) {
  const detail::Range r = page_lines[page];
  const auto begin = static_cast<std::uint32_t>(free.size());
  for (std::uint32_t i = r.begin; i < r.end; ++i) {
    if (!lines[i].in_cell) free.push_back(i);
  }
  // A page whose lines all lie in cells lists every one of them, so a page that has lines never
  // has an empty free list.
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
    const detail::LineGeometry& g = geometry[free[k]];
    // A single top or bottom beyond the limit makes the whole page not fast. So does a NaN, since
    // it fails the comparison.
    fast = fast && std::fabs(g.top) <= detail::kFastLimit && std::fabs(g.bottom) <= detail::kFastLimit;
    // Whatever line was nearest before, a line whose bottom lies this far
    // below every earlier bottom is nearer to any point below them all.
    const bool restart = k == begin || static_cast<double>(g.hi) > static_cast<double>(reach) + kRestartMargin;
    // Holds the last restart at or before `k`. Bottoms of 10, 10.4 and 12 on a page starting at 0
    // give 0, 0, 2: 10.4 does not pass 10.53, but 12 passes 10.93. The page's first entry is
    // always a restart, so `k - 1` never reaches into the page before.
    free_restart[k] = restart ? k : free_restart[k - 1];
    reach = std::max(reach, g.hi);
    free_reach[k] = reach;
  }
  free_floor.resize(end);
  float floor = std::numeric_limits<float>::infinity();
  // Going backwards makes `free_floor[k]` the least top edge from `k` to the page's end: no listed
  // line from there on begins above it.
  for (std::uint32_t k = end; k > begin; --k) {
    floor = std::min(floor, geometry[free[k - 1]].lo);
    free_floor[k - 1] = floor;
  }
  page_fast[page] = fast ? 1 : 0;
}

// Gives lines of one page whose baselines the keys match the same row, even with other lines
// between them: baselines 10, 30, 10 get rows n, n + 1, n. The keys are cleared for each page, so
// no row spans two. Returns the next unused number.
std::uint32_t CaretIndex::Lookup::number_rows(std::span<const CaretLine> lines, std::size_t first, std::size_t end,
                                              std::uint32_t rows) {
  detail::BaselineKeys keys;
  for (std::size_t p = first; p < end; ++p) {
    const detail::Range r = page_lines[p];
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
  return rows;
}

// Fills `row_of` (line to row) and then its inverse, `row_begin` with `row_lines` (row to lines).
void CaretIndex::Lookup::build_rows(std::span<const CaretLine> lines, const Lookup* old, const Stretch& stretch) {
  row_of.resize(lines.size());
  const std::size_t old_count = old != nullptr ? old->row_of.size() : 0;
  const bool fits = old != nullptr && stretch.fits(old_count, lines.size());
  std::uint32_t rows = 0;
  if (!fits) {
    rows = number_rows(lines, 0, page_lines.size(), 0);
  } else {
    // A reused page's rows are its old rows, numbered on from those before
    // them. Rows are numbered in order of their first line, and the first
    // line of a page opens a row above every earlier one.
    for (std::uint32_t i = 0; i < stretch.first_line; ++i) {
      row_of[i] = old->row_of[i];
      rows = std::max(rows, row_of[i] + 1);
    }
    rows = number_rows(lines, stretch.first_page, stretch.end_page, rows);
    if (stretch.old_end_line < old_count) {
      // The first line after the stretch opens its page and so has the lowest row of the tail. If
      // that was row 40 and the next free number is 43, old row 41 becomes 44.
      const std::uint32_t base = old->row_of[stretch.old_end_line];
      const std::uint32_t next = rows;
      std::uint32_t i = stretch.new_end_line;
      for (std::size_t k = stretch.old_end_line; k < old_count; ++k, ++i) {
        row_of[i] = old->row_of[k] - base + next;
        rows = std::max(rows, row_of[i] + 1);
      }
    }
  }
  // A counting sort. Counts are stored one place up, so that the running sum turns them into
  // starts: rows 0, 0, 1, 0 give counts {0, 3, 1}, then starts {0, 3, 4}. The lines of row r are
  // those from `row_begin[r]` up to `row_begin[r + 1]`.
  row_begin.assign(rows + 1, 0);
  for (const std::uint32_t row : row_of) ++row_begin[row + 1];
  for (std::uint32_t i = 0; i < rows; ++i) row_begin[i + 1] += row_begin[i];
  row_lines.resize(lines.size());
  // The write positions are a copy because filling advances them, while `row_begin` must keep the
  // starts. Going through the lines in order keeps each row's lines ascending; the example above
  // gives {0, 1, 3, 2}.
  std::vector<std::uint32_t> fill(row_begin.begin(), row_begin.end() - 1);
  for (std::uint32_t i = 0; i < lines.size(); ++i) row_lines[fill[row_of[i]]++] = i;
}

// Only cells and offset ranges are gathered up front; a page's lines are built when page() is
// first asked for them. The layout is kept by pointer and read again then, so it must outlive this
// object and stay unchanged.
CaretIndex::Lazy::Lazy(const LayoutResult& in) : layout(&in) {
  const std::size_t count = in.pages.size();
  // make_unique value-initializes the array, so each pointer starts null, meaning not built.
  built_ = std::make_unique<std::atomic<Lookup*>[]>(count);
  page_ranges.resize(count);
  detail::PageGroups groups;
  for (std::size_t p = 0; p < count; ++p) {
    add_ranges(p, groups);
    for (const CellBox& c : in.pages[p].cells) cells.push_back({p, c.x0, c.x1, c.y0, c.y1, c.offset});
  }
  tree.build(std::span<const detail::OffsetSpan>(ranges));
}

// Takes the ranges of reused pages from `old` rather than reading their glyphs again. Lookups
// `old` has already built are not carried over.
CaretIndex::Lazy::Lazy(const LayoutResult& in, const Lazy& old, const detail::ReusedPages& reused) : layout(&in) {
  const std::size_t count = in.pages.size();
  built_ = std::make_unique<std::atomic<Lookup*>[]>(count);
  page_ranges.resize(count);
  ranges.reserve(old.ranges.size());
  const auto map = [&](Offset o) {
    return o < reused.from ? o : static_cast<Offset>(static_cast<std::int64_t>(o) + reused.delta);
  };
  detail::PageGroups groups;
  for (std::size_t p = 0; p < count; ++p) {
    if (p >= reused.first && p < reused.end) {
      add_ranges(p, groups);
    } else {
      const std::size_t q =
          p < reused.first ? p : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) - reused.shift);
      const detail::Range r = old.page_ranges[q];
      const auto begin = static_cast<std::uint32_t>(ranges.size());
      // Pages ahead of the stretch keep their offsets, so their ranges are copied as they stand.
      const bool moves = p >= reused.end && reused.delta != 0;
      bool kept = true;
      for (std::uint32_t k = r.begin; k < r.end; ++k) {
        detail::OffsetSpan span = old.ranges[k];
        if (moves) {
          // An end is a caret stop's offset or one past a glyph's: it holds
          // both moved.
          const Offset end = span.end > 0 ? std::max(map(span.end), map(span.end - 1) + 1) : map(span.end);
          // With `from` 100 and `delta` -5, an end of 100 maps to 95, but a glyph at 99 stays
          // where it is and needs an end of 100; the larger is taken.
          span = {map(span.start), end};
          // The page's offsets moved out of order: read the page instead.
          kept = kept && span.start <= span.end;
        }
        ranges.push_back(span);
      }
      if (kept) {
        // Moved ranges may now meet or be out of order, so they are joined again. There is no
        // separate part of caret stops here, hence the end as `second`.
        if (moves) join_ranges(begin, ranges.size());
        page_ranges[p] = {begin, static_cast<std::uint32_t>(ranges.size())};
      } else {
        // The half-copied ranges are dropped first, because add_ranges starts the page's range at
        // the current end.
        ranges.resize(begin);
        add_ranges(p, groups);
      }
    }
    for (const CellBox& c : in.pages[p].cells) cells.push_back({p, c.x0, c.x1, c.y0, c.y1, c.offset});
  }
  tree.build(std::span<const detail::OffsetSpan>(ranges));
}

// Every page gets a range, even an empty one, placed at the current end; page_of relies on these
// ends never decreasing.
void CaretIndex::Lazy::add_ranges(std::size_t p, detail::PageGroups& groups) {
  const Page& page = layout->pages[p];
  const auto begin = static_cast<std::uint32_t>(ranges.size());
  groups.ranges(page.runs, page.images, ranges);
  const std::size_t stops = ranges.size();
  for (const CaretStop& stop : page.caret_stops) {
    // A caret stop covers no text, so it enters as a range that starts and ends at its offset.
    if (stop.offset != kNoOffset) ranges.push_back({stop.offset, stop.offset});
  }
  join_ranges(begin, stops);
  page_ranges[p] = {begin, static_cast<std::uint32_t>(ranges.size())};
}

// Sorts and joins the ranges from `begin` to the end of the vector, in place; `second` is where
// the caret stops start. It erases up to the vector's end, so it may only be called for the page
// added last.
void CaretIndex::Lazy::join_ranges(std::size_t begin, std::size_t second) {
  // Ranges that overlap or meet are one: what is asked of them is only
  // which offsets they hold, or a bound on how far they reach. A page of
  // running text keeps one range, or a few with a header and a footer.
  const auto from = ranges.begin() + static_cast<std::ptrdiff_t>(begin);
  // Without this, a page with no ranges would have the code below read and step past the end.
  if (from == ranges.end()) return;
  const auto by_start = [](const detail::OffsetSpan& a, const detail::OffsetSpan& b) { return a.start < b.start; };
  // A page's text mostly comes in text order, and so do its caret stops,
  // which follow all of it: merge the two.
  const auto mid = ranges.begin() + static_cast<std::ptrdiff_t>(second);
  if (!std::is_sorted(from, mid, by_start) || !std::is_sorted(mid, ranges.end(), by_start)) {
    std::sort(from, ranges.end(), by_start);
  } else if (mid != ranges.end() && mid != from && by_start(*mid, mid[-1])) {
    // std::merge must not write over its inputs, so it goes through a buffer, kept as a member to
    // reuse its memory. When the first stop does not start before the last text range, the whole
    // is already in order and this is skipped.
    merged_.clear();
    std::merge(from, mid, mid, ranges.end(), std::back_inserter(merged_), by_start);
    std::copy(merged_.begin(), merged_.end(), from);
  }
  auto kept = from;
  for (auto it = from + 1; it != ranges.end(); ++it) {
    // {5, 9} and {10, 12} become {5, 12}, while {5, 9} and {11, 12} stay apart. The first test
    // keeps the subtraction from going below zero.
    if (it->start <= kept->end || it->start - kept->end == 1) {
      kept->end = std::max(kept->end, it->end);
    } else {
      *++kept = *it;
    }
  }
  ranges.erase(kept + 1, ranges.end());
}

CaretIndex::Lazy::~Lazy() {
  // Relaxed loads are enough, as no other thread may still use the object while it is destroyed.
  // Pages never asked for are null, which delete ignores.
  for (std::size_t p = 0; p < pages(); ++p) delete built_[p].load(std::memory_order_relaxed);
  delete lines_.load(std::memory_order_relaxed);
}

// Takes no lock: threads that ask for the same page at once may each build it, and the first to
// publish wins. The acquire load pairs with the release in the exchange, so a thread that sees the
// pointer also sees the finished Lookup. The reference stays valid as long as this object.
const CaretIndex::Lookup& CaretIndex::Lazy::page(std::size_t p) const {
  if (const Lookup* built = built_[p].load(std::memory_order_acquire)) return *built;
  auto lookup = std::make_unique<Lookup>();
  lookup->build_page(*layout, p);
  Lookup* published = nullptr;
  // On failure the exchange writes the winner's pointer into `published`, and the unique_ptr frees
  // the copy built here. On success ownership passes to `built_`, and the destructor frees it.
  if (built_[p].compare_exchange_strong(published, lookup.get(), std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
    return *lookup.release();
  }
  return *published;  // another thread's, built meanwhile
}

// Finds the first page whose range ends beyond `r`, which passes over pages without ranges: for
// ends 2, 2, 5, range 2 belongs to page 2. An `r` past the last range gives the page count.
std::size_t CaretIndex::Lazy::page_of(std::uint32_t r) const {
  const auto it = std::partition_point(page_ranges.begin(), page_ranges.end(),
                                       [r](const detail::Range& range) { return range.end <= r; });
  return static_cast<std::size_t>(it - page_ranges.begin());
}

// Builds whatever pages are still missing, then joins their lines in page order, publishing the
// result as page() does. The copied lines' spans still view into the stores of the per-page
// lookups, which therefore have to stay alive alongside them.
const std::vector<CaretLine>& CaretIndex::Lazy::lines() const {
  if (const auto* built = lines_.load(std::memory_order_acquire)) return *built;
  auto all = std::make_unique<std::vector<CaretLine>>();
  for (std::size_t p = 0; p < pages(); ++p) {
    const Lookup& lookup = page(p);
    all->insert(all->end(), lookup.lines.begin(), lookup.lines.end());
  }
  std::vector<CaretLine>* published = nullptr;
  if (lines_.compare_exchange_strong(published, all.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *all.release();
  }
  return *published;
}

}  // namespace layout
