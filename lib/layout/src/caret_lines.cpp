// Caret lines of a page: glyphs and inline objects grouped by baseline (one
// line per table cell where cells share a baseline), then one line per
// caret stop.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "base/panic.h"
#include "caret_lines.h"
#include "line_grouping.h"

namespace layout::detail {

namespace {

// A line's height above and below its baseline, from its largest run size.
constexpr float kAscentPerSize = 0.83f;
constexpr float kDescentPerSize = 0.22f;

// Top to bottom; a line whose top is not a number goes after the others.
bool line_before(const CaretLine& a, const CaretLine& b) { return x_before(a.top, b.top); }

// A key that orders tops as line_before does: numbers by value (both zeros
// alike), then every top that is not a number.
std::uint32_t top_key(float top) {
  if (std::isnan(top)) return UINT32_MAX;
  const auto bits = std::bit_cast<std::uint32_t>(top + 0.0f);  // -0 becomes +0
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Builds the lines of one page after another, reusing its buffers.
class LineBuilder {
 public:
  LineBuilder(SpanStore& store, std::vector<CaretLine>& out) : store_(store), out_(out) {}

  void build(std::size_t page_index, const Page& page) {
    index_ = page_index;
    cells_.reset(page.cells);
    // Runs that place no character (list markers, formatting marks) are
    // passed over: the caret is as tall as the text it stands in.
    GlyphSpan* slots = store_.take(groups_.plan(page.runs, page.images, true));
    groups_.fill(slots);
    for (const PageGroups::Group& group : groups_.groups()) {
      if (group.count == 0) continue;
      const auto spans = std::span<GlyphSpan>(slots + group.begin, group.count);
      if (!group.in_x_order) sort_spans(spans);
      // Objects taller than the text raise the line.
      const PageGroups::Objects objects = groups_.objects_at(group.baseline);
      const float ascent = std::max(group.size * kAscentPerSize, objects.ascent);
      const float descent = std::max(group.size * kDescentPerSize, objects.descent);
      split_by_cell(spans, group.baseline, cells_, cell_of_, scratch_,
                    [&](std::span<GlyphSpan> piece, std::optional<std::uint32_t> cell) {
                      // A whole group that came in x order has its ends
                      // worked out already.
                      const bool known = group.in_x_order && piece.size() == spans.size();
                      add_line(piece, cell, group.baseline, ascent, descent, known ? &group : nullptr);
                    });
    }
    stops_from_ = out_.size();
    for (const CaretStop& stop : page.caret_stops) {
      if (stop.offset != kNoOffset) add_stop(stop);
    }
  }

  // Orders the lines of the page just built by top, stably.
  void sort_page(std::size_t first) {
    const auto from = out_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto stops = out_.begin() + static_cast<std::ptrdiff_t>(stops_from_);
    if (std::is_sorted(from, out_.end(), line_before)) return;
    sorted_.clear();
    // The text of most pages comes top to bottom, and so do their caret
    // stops, which follow all of it: merge the two.
    if (std::is_sorted(from, stops, line_before) && std::is_sorted(stops, out_.end(), line_before)) {
      auto text = from;
      auto stop = stops;
      while (text != stops && stop != out_.end()) sorted_.push_back(line_before(*stop, *text) ? *stop++ : *text++);
      sorted_.insert(sorted_.end(), text, stops);
      sorted_.insert(sorted_.end(), stop, out_.end());
    } else {
      // Sorted as keys of top and position, which keeps equal tops in
      // order and needs no memory of its own.
      order_.clear();
      for (auto line = from; line != out_.end(); ++line) {
        const auto position = static_cast<std::uint64_t>(line - from);
        order_.push_back(std::uint64_t{top_key(line->top)} << 32 | position);
      }
      std::sort(order_.begin(), order_.end());
      for (const std::uint64_t key : order_) sorted_.push_back(from[static_cast<std::ptrdiff_t>(key & UINT32_MAX)]);
    }
    std::copy(sorted_.begin(), sorted_.end(), from);
  }

 private:
  void add_line(std::span<const GlyphSpan> spans, std::optional<std::uint32_t> cell, float baseline, float ascent,
                float descent, const PageGroups::Group* ends) {
    CaretLine line;
    line.page = index_;
    line.baseline = baseline;
    line.top = baseline - ascent;
    line.height = ascent + descent;
    Offset largest = spans.front().offset;
    if (ends != nullptr) {
      line.start = ends->smallest;
      largest = ends->largest;
      line.end_x = ends->largest_x1;
    } else {
      line.start = largest;
      for (const GlyphSpan& s : spans) {
        line.start = std::min<Offset>(line.start, s.offset);
        if (s.offset >= largest) {
          largest = s.offset;
          line.end_x = s.x1;  // the last in x order among the largest
        }
      }
    }
    line.end = largest + 1;
    line.edge_x = line.end_x;
    const float a = spans.front().x0;
    const float b = spans.back().x1;
    // split_by_cell has selected the cells of this baseline's row. Glyphs
    // that lie past every cell's edge but are a cell's text are in it.
    line.in_cell = !cells_.empty() && (cells_.holds_centre(std::min(a, b), std::max(a, b)) ||
                                       (!cell && !cells_.row_empty() && cells_.owner(line.start)));
    line.spans = spans;
    out_.push_back(line);
  }

  void add_stop(const CaretStop& stop) {
    CaretLine line;
    line.page = index_;
    line.top = stop.top;
    line.height = stop.height;
    line.baseline = stop.baseline;
    line.start = line.end = stop.offset;
    line.end_x = stop.x0;
    line.edge_x = stop.x1;
    if (!cells_.empty()) {
      cells_.select_row(stop.baseline);
      // The stop after a cell's trailing spaces may lie well past its edge.
      line.in_cell = cells_.holds_centre(std::min(stop.x0, stop.x1), std::max(stop.x0, stop.x1)) ||
                     cells_.owner(stop.offset).has_value();
    }
    out_.push_back(line);
  }

  SpanStore& store_;
  std::vector<CaretLine>& out_;
  std::size_t index_ = 0;
  CellFinder cells_;
  PageGroups groups_;
  std::vector<std::uint32_t> cell_of_;
  std::vector<GlyphSpan> scratch_;
  std::size_t stops_from_ = 0;  // the page's first caret stop line
  std::vector<std::uint64_t> order_;
  std::vector<CaretLine> sorted_;
};

}  // namespace

SpanStore::~SpanStore() {
  if (data_ != nullptr) std::allocator<GlyphSpan>().deallocate(data_, capacity_);
}

void SpanStore::reset(std::size_t spans, bool exact) {
  used_ = 0;
  if (spans <= capacity_) return;
  if (data_ != nullptr) std::allocator<GlyphSpan>().deallocate(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
  const std::size_t capacity = exact ? spans : spans + spans / 8;
  data_ = std::allocator<GlyphSpan>().allocate(capacity);
  capacity_ = capacity;
}

GlyphSpan* SpanStore::take(std::size_t count) {
  if (count == 0) return nullptr;
  TAVRIN_ASSERT(capacity_ - used_ >= count);
  GlyphSpan* at = data_ + used_;
  used_ += count;
  return at;
}

IndexSize index_size(const LayoutResult& layout) {
  IndexSize size;
  for (const Page& page : layout.pages) {
    for (const GlyphRun& run : page.runs) size.spans += run.glyphs.size();
    size.spans += page.images.size();
    size.lines += page.runs.size() + page.images.size() + page.caret_stops.size();
  }
  return size;
}

void build_caret_lines(const LayoutResult& layout, IndexSize size, std::vector<CaretLine>& lines,
                       std::vector<CellRect>& cells, SpanStore& store) {
  lines.clear();
  cells.clear();
  store.reset(size.spans);
  lines.reserve(size.lines);
  LineBuilder builder(store, lines);
  for (std::size_t p = 0; p < layout.pages.size(); ++p) {
    const Page& page = layout.pages[p];
    const std::size_t first = lines.size();
    builder.build(p, page);
    builder.sort_page(first);
    for (const CellBox& c : page.cells) cells.push_back({p, c.x0, c.x1, c.y0, c.y1, c.offset});
  }
}

void build_page_lines(const LayoutResult& layout, std::size_t index, std::vector<CaretLine>& lines,
                      std::vector<CellRect>& cells, SpanStore& store) {
  const Page& page = layout.pages[index];
  std::size_t spans = page.images.size();
  for (const GlyphRun& run : page.runs) spans += run.glyphs.size();
  lines.clear();
  cells.clear();
  store.reset(spans, true);
  lines.reserve(page.runs.size() + page.images.size() + page.caret_stops.size());
  LineBuilder builder(store, lines);
  builder.build(index, page);
  builder.sort_page(0);
  for (const CellBox& c : page.cells) cells.push_back({index, c.x0, c.x1, c.y0, c.y1, c.offset});
}

void update_caret_lines(const LayoutResult& layout, IndexSize size, const ReusedPages& reused, bool copy,
                        std::span<const CaretLine> old_lines, std::span<const CellRect> old_cells,
                        std::span<const Range> old_page_lines, std::span<const Range> old_page_cells,
                        std::vector<CaretLine>& lines, std::vector<CellRect>& cells, SpanStore& store) {
  lines.clear();
  cells.clear();
  if (copy) store.reset(size.spans);
  lines.reserve(size.lines);
  LineBuilder builder(store, lines);
  const auto map = [&](Offset o) {
    return o == kNoOffset || o < reused.from ? o : static_cast<Offset>(static_cast<std::int64_t>(o) + reused.delta);
  };
  for (std::size_t p = 0; p < layout.pages.size(); ++p) {
    const Page& page = layout.pages[p];
    if (p >= reused.first && p < reused.end) {
      const std::size_t first = lines.size();
      builder.build(p, page);
      builder.sort_page(first);
      for (const CellBox& c : page.cells) cells.push_back({p, c.x0, c.x1, c.y0, c.y1, c.offset});
      continue;
    }
    const std::size_t q = p < reused.first ? p : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) - reused.shift);
    const bool moves = p >= reused.end && reused.delta != 0;
    for (std::uint32_t i = old_page_lines[q].begin; i < old_page_lines[q].end; ++i) {
      CaretLine line = old_lines[i];
      // Without a copy the spans are in the store this index owns alone.
      GlyphSpan* slots = copy ? store.take(line.spans.size()) : const_cast<GlyphSpan*>(line.spans.data());
      if (copy) std::copy(line.spans.begin(), line.spans.end(), slots);
      if (moves) {
        for (std::size_t k = 0; k < line.spans.size(); ++k) slots[k].offset = map(slots[k].offset);
        line.start = map(line.start);
        line.end = map(line.end);
      }
      line.spans = std::span<const GlyphSpan>(slots, line.spans.size());
      line.page = p;
      lines.push_back(line);
    }
    for (std::uint32_t i = old_page_cells[q].begin; i < old_page_cells[q].end; ++i) {
      CellRect cell = old_cells[i];
      cell.page = p;
      if (moves) cell.offset = map(cell.offset);
      cells.push_back(cell);
    }
  }
}

}  // namespace layout::detail
