// Building the caret index's search structures.
#include <algorithm>
#include <cmath>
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

std::unique_ptr<CaretIndex::Lookup> CaretIndex::Lookup::take_spare(detail::IndexSize size) {
  std::unique_ptr<Lookup> spare(spare_slot().exchange(nullptr));
  // A short document after a long one should not keep the long one's
  // memory.
  if (spare == nullptr || spare->spans.capacity() / 4 > size.spans + kSmallSpans) return std::make_unique<Lookup>();
  return spare;
}

void CaretIndex::Lookup::keep_spare(Lookup* dropped) { delete spare_slot().exchange(dropped); }

std::atomic<CaretIndex::Lookup*>& CaretIndex::Lookup::spare_slot() {
  static std::atomic<Lookup*> slot{nullptr};
  return slot;
}

void CaretIndex::Lookup::build(const LayoutResult& layout, detail::IndexSize size) {
  detail::build_caret_lines(layout, size, lines, cells, spans);
  build_search(lines, cells, layout.pages.size());
}

void CaretIndex::Lookup::update(const LayoutResult& layout, detail::IndexSize size, const Lookup& old,
                                const detail::ReusedPages& reused) {
  detail::update_caret_lines(layout, size, reused, true, old.lines, old.cells, old.page_lines, old.page_cells, lines,
                             cells, spans);
  build_search(lines, cells, layout.pages.size());
}

bool CaretIndex::Lookup::update_from(const LayoutResult& layout, detail::IndexSize size, Lookup& old,
                                     const detail::ReusedPages& reused) {
  std::size_t needed = 0;
  for (std::size_t p = reused.first; p < reused.end; ++p) {
    const Page& page = layout.pages[p];
    for (const GlyphRun& run : page.runs) needed += run.glyphs.size();
    needed += page.images.size();
  }
  if (needed > old.spans.room()) return false;
  spans.swap(old.spans);
  detail::update_caret_lines(layout, size, reused, false, old.lines, old.cells, old.page_lines, old.page_cells, lines,
                             cells, spans);
  build_search(lines, cells, layout.pages.size());
  return true;
}

void CaretIndex::Lookup::build_search(std::span<const CaretLine> lines, std::span<const CellRect> cells,
                                      std::size_t pages) {
  offsets.build(lines);
  const auto count = static_cast<std::uint32_t>(lines.size());

  geometry.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const CaretLine& line = lines[i];
    detail::LineGeometry& g = geometry[i];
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
  for (const detail::Range& r : page_lines) {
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

  cell_bottom_reach.resize(count);
  for (const detail::Range& r : page_lines) {
    float reach = -std::numeric_limits<float>::infinity();
    for (std::uint32_t i = r.begin; i < r.end; ++i) {
      if (lines[i].in_cell) reach = std::max(reach, geometry[i].bottom);  // a NaN leaves it
      cell_bottom_reach[i] = reach;
    }
  }

  free.clear();
  page_free.assign(pages, {});
  page_fast.assign(pages, 0);
  for (std::size_t p = 0; p < pages; ++p) build_free(lines, p);
  build_rows(lines);
}

void CaretIndex::Lookup::build_free(std::span<const CaretLine> lines, std::size_t page) {
  const detail::Range r = page_lines[page];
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
    const detail::LineGeometry& g = geometry[free[k]];
    fast = fast && std::fabs(g.top) <= detail::kFastLimit && std::fabs(g.bottom) <= detail::kFastLimit;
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
  for (const detail::Range& r : page_lines) {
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


}  // namespace layout
