// Caret lines of a page: glyphs and inline objects grouped by baseline (one
// line per table cell where cells share a baseline), then one line per
// caret stop.
#include <algorithm>

#include "caret_lines.h"
#include "line_grouping.h"

namespace layout::detail {

namespace {

// A line's height above and below its baseline, from its largest run size.
constexpr float kAscentPerSize = 0.83f;
constexpr float kDescentPerSize = 0.22f;

// The largest inline object sitting on one baseline.
struct BoxMetrics {
  float ascent = 0;
  float descent = 0;
};

// Builds the lines of one page after another, reusing its buffers.
class LineBuilder {
 public:
  explicit LineBuilder(std::vector<CaretLine>& out) : out_(out) {}

  void build(std::size_t page_index, const Page& page) {
    index_ = page_index;
    page_ = &page;
    cells_.reset(page.cells);
    groups_.clear();
    group_keys_.clear();
    boxes_.clear();
    box_keys_.clear();
    // Runs that place no character (list markers, formatting marks) do not
    // size the caret's line: the caret is as tall as the text it stands in.
    group_runs(page.runs, groups_, group_keys_, true);
    add_objects();
    for (LineGroup& group : groups_) {
      if (group.spans.empty()) continue;
      sort_spans(group.spans);
      const BoxMetrics box = box_at(group.baseline);
      const float ascent = std::max(group.size * kAscentPerSize, box.ascent);
      const float descent = std::max(group.size * kDescentPerSize, box.descent);
      split_by_cell(std::move(group.spans), group.baseline, cells_, pieces_);
      for (LinePiece& piece : pieces_) add_line(std::move(piece.spans), group.baseline, ascent, descent);
    }
    for (const CaretStop& stop : page.caret_stops) {
      if (stop.offset != kNoOffset) add_stop(stop);
    }
  }

 private:
  // Inline objects join the line of their baseline (the bottom of the box
  // less how far it reaches below the baseline) and may make it taller.
  void add_objects() {
    for (const ImageBox& box : page_->images) {
      if (box.offset == kNoOffset) continue;
      const float baseline = box.y + box.h - box.descent;
      std::uint32_t id = 0;
      if (const auto found = group_keys_.find(baseline)) {
        id = *found;
      } else {
        id = static_cast<std::uint32_t>(groups_.size());
        groups_.push_back({baseline, 0.0f, {}});
        group_keys_.add(baseline, id);
      }
      const float ascent = box.h - box.descent;
      if (const auto found = box_keys_.find(baseline)) {
        BoxMetrics& m = boxes_[*found];
        m.ascent = std::max(m.ascent, ascent);
        m.descent = std::max(m.descent, box.descent);
      } else {
        box_keys_.add(baseline, static_cast<std::uint32_t>(boxes_.size()));
        boxes_.push_back({ascent, box.descent});
      }
      groups_[id].spans.push_back({box.offset, box.x, box.x + box.w});
    }
  }

  BoxMetrics box_at(float baseline) const {
    const auto found = box_keys_.find(baseline);
    return found ? boxes_[*found] : BoxMetrics{};
  }

  void add_line(std::vector<GlyphSpan> spans, float baseline, float ascent, float descent) {
    CaretLine line;
    line.page = index_;
    line.baseline = baseline;
    line.top = baseline - ascent;
    line.height = ascent + descent;
    Offset largest = spans.front().offset;
    line.start = largest;
    for (const GlyphSpan& s : spans) {
      line.start = std::min(line.start, s.offset);
      if (s.offset >= largest) {
        largest = s.offset;
        line.end_x = s.x1;  // the last in x order among the largest
      }
    }
    line.end = largest + 1;
    line.edge_x = line.end_x;
    const float a = spans.front().x0;
    const float b = spans.back().x1;
    // split_by_cell has selected the cells of this baseline's row.
    line.in_cell = !cells_.empty() && cells_.holds_centre(std::min(a, b), std::max(a, b));
    line.spans = std::move(spans);
    out_.push_back(std::move(line));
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
      line.in_cell = cells_.holds_centre(std::min(stop.x0, stop.x1), std::max(stop.x0, stop.x1));
    }
    out_.push_back(std::move(line));
  }

  std::vector<CaretLine>& out_;
  std::size_t index_ = 0;
  const Page* page_ = nullptr;
  CellFinder cells_;
  std::vector<LineGroup> groups_;
  BaselineKeys group_keys_;
  std::vector<BoxMetrics> boxes_;
  BaselineKeys box_keys_;
  std::vector<LinePiece> pieces_;
};

// Top to bottom; a line whose top is not a number goes after the others.
bool line_before(const CaretLine& a, const CaretLine& b) { return x_before(a.top, b.top); }

}  // namespace

void build_caret_lines(const LayoutResult& layout, std::vector<CaretLine>& lines, std::vector<CellRect>& cells) {
  lines.clear();
  cells.clear();
  std::size_t most = 0;
  for (const Page& page : layout.pages) most += page.runs.size() + page.images.size() + page.caret_stops.size();
  lines.reserve(most);
  LineBuilder builder(lines);
  for (std::size_t p = 0; p < layout.pages.size(); ++p) {
    const Page& page = layout.pages[p];
    const std::size_t first = lines.size();
    builder.build(p, page);
    // Most pages come top to bottom already, but their caret stops follow
    // all their text.
    const auto from = lines.begin() + static_cast<std::ptrdiff_t>(first);
    if (!std::is_sorted(from, lines.end(), line_before)) std::stable_sort(from, lines.end(), line_before);
    for (const CellBox& c : page.cells) cells.push_back({p, c.x0, c.x1, c.y0, c.y1, c.offset});
  }
}

}  // namespace layout::detail
