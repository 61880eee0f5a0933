// Caret lines of a page: glyphs and inline objects grouped by baseline (one
// line per table cell where cells share a baseline), then one line per
// caret stop.
#include <algorithm>
#include <memory>
#include <new>

#include "caret_lines.h"
#include "line_grouping.h"

namespace layout::detail {

namespace {

// A line's height above and below its baseline, from its largest run size.
constexpr float kAscentPerSize = 0.83f;
constexpr float kDescentPerSize = 0.22f;

constexpr std::uint32_t kNone = UINT32_MAX;
constexpr std::uint32_t kTaken = UINT32_MAX - 1;  // a span already given to a piece

// The largest inline object sitting on one baseline.
struct BoxMetrics {
  float ascent = 0;
  float descent = 0;
};

// The glyphs and objects of one page that share a baseline.
struct Group {
  float baseline = 0;
  float size = 0;
  std::size_t count = 0;  // spans
  std::size_t begin = 0;  // in the page's scratch
};

bool placed(const GlyphRun& run) {
  return std::any_of(run.glyphs.begin(), run.glyphs.end(), [](const Glyph& g) { return g.offset != kNoOffset; });
}

// Builds the lines of one page after another, reusing its buffers.
class LineBuilder {
 public:
  LineBuilder(SpanStore& store, std::vector<CaretLine>& out) : store_(store), out_(out) {}

  void build(std::size_t page_index, const Page& page) {
    index_ = page_index;
    page_ = &page;
    cells_.reset(page.cells);
    group_spans();
    for (const Group& group : groups_) {
      if (group.count == 0) continue;
      const auto spans = std::span<GlyphSpan>(page_spans_ + group.begin, group.count);
      sort_spans(spans);
      const BoxMetrics box = box_at(group.baseline);
      const float ascent = std::max(group.size * kAscentPerSize, box.ascent);
      const float descent = std::max(group.size * kDescentPerSize, box.descent);
      add_pieces(spans, group.baseline, ascent, descent);
    }
    for (const CaretStop& stop : page.caret_stops) {
      if (stop.offset != kNoOffset) add_stop(stop);
    }
  }

 private:
  // Groups the page's glyphs and inline objects by baseline and copies them
  // into the scratch, each group's together, in the order met. Runs that
  // place no character (list markers, formatting marks) are passed over:
  // they neither open a group nor size one, for the caret is as tall as the
  // text it stands in. An object joins the line of its baseline (the bottom
  // of its box less how far it reaches below the baseline) and may make it
  // taller.
  void group_spans() {
    groups_.clear();
    keys_.clear();
    boxes_.clear();
    box_keys_.clear();
    run_group_.assign(page_->runs.size(), kNone);
    image_group_.assign(page_->images.size(), kNone);
    auto group_of = [&](float baseline) {
      if (const auto found = keys_.find(baseline)) return *found;
      const auto id = static_cast<std::uint32_t>(groups_.size());
      groups_.push_back({baseline, 0.0f, 0, 0});
      keys_.add(baseline, id);
      return id;
    };
    for (std::size_t r = 0; r < page_->runs.size(); ++r) {
      const GlyphRun& run = page_->runs[r];
      if (!placed(run)) continue;
      const std::uint32_t id = group_of(run.baseline);
      groups_[id].size = std::max(groups_[id].size, run.size);
      groups_[id].count += run.glyphs.size();  // at most; fixed below
      run_group_[r] = id;
    }
    for (std::size_t i = 0; i < page_->images.size(); ++i) {
      const ImageBox& box = page_->images[i];
      if (box.offset == kNoOffset) continue;
      const float baseline = box.y + box.h - box.descent;
      const std::uint32_t id = group_of(baseline);
      ++groups_[id].count;
      image_group_[i] = id;
      const float ascent = box.h - box.descent;
      if (const auto found = box_keys_.find(baseline)) {
        BoxMetrics& m = boxes_[*found];
        m.ascent = std::max(m.ascent, ascent);
        m.descent = std::max(m.descent, box.descent);
      } else {
        box_keys_.add(baseline, static_cast<std::uint32_t>(boxes_.size()));
        boxes_.push_back({ascent, box.descent});
      }
    }
    std::size_t total = 0;
    for (Group& g : groups_) {
      g.begin = total;
      total += g.count;
      g.count = 0;
    }
    page_spans_ = store_.take(total);
    for (std::size_t r = 0; r < page_->runs.size(); ++r) {
      if (run_group_[r] == kNone) continue;
      Group& g = groups_[run_group_[r]];
      for (const Glyph& glyph : page_->runs[r].glyphs) {
        if (glyph.offset == kNoOffset) continue;
        new (page_spans_ + g.begin + g.count++) GlyphSpan{glyph.offset, glyph.x, glyph.x + glyph.advance};
      }
    }
    for (std::size_t i = 0; i < page_->images.size(); ++i) {
      if (image_group_[i] == kNone) continue;
      Group& g = groups_[image_group_[i]];
      const ImageBox& box = page_->images[i];
      new (page_spans_ + g.begin + g.count++) GlyphSpan{box.offset, box.x, box.x + box.w};
    }
  }

  BoxMetrics box_at(float baseline) const {
    const auto found = box_keys_.find(baseline);
    return found ? boxes_[*found] : BoxMetrics{};
  }

  // One line per table cell the spans lie in (one line when they lie in
  // one cell or none): the spans are regrouped in place, each piece keeping
  // their order.
  void add_pieces(std::span<GlyphSpan> spans, float baseline, float ascent, float descent) {
    if (cells_of(spans, baseline, cells_, cell_of_)) {
      add_line(spans, baseline, ascent, descent);
      return;
    }
    piece_.assign(spans.begin(), spans.end());
    std::size_t filled = 0;
    for (std::size_t i = 0; i < piece_.size(); ++i) {
      const std::uint32_t cell = cell_of_[i];
      if (cell == kTaken) continue;
      const std::size_t begin = filled;
      for (std::size_t j = i; j < piece_.size(); ++j) {
        if (cell_of_[j] == cell) {
          spans[filled++] = piece_[j];
          cell_of_[j] = kTaken;
        }
      }
      add_line(spans.subspan(begin, filled - begin), baseline, ascent, descent);
    }
  }

  void add_line(std::span<const GlyphSpan> spans, float baseline, float ascent, float descent) {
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
    // cells_of has selected the cells of this baseline's row.
    line.in_cell = !cells_.empty() && cells_.holds_centre(std::min(a, b), std::max(a, b));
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
      line.in_cell = cells_.holds_centre(std::min(stop.x0, stop.x1), std::max(stop.x0, stop.x1));
    }
    out_.push_back(line);
  }

  SpanStore& store_;
  std::vector<CaretLine>& out_;
  std::size_t index_ = 0;
  const Page* page_ = nullptr;
  CellFinder cells_;
  std::vector<Group> groups_;
  BaselineKeys keys_;
  std::vector<std::uint32_t> run_group_;
  std::vector<std::uint32_t> image_group_;
  std::vector<BoxMetrics> boxes_;
  BaselineKeys box_keys_;
  GlyphSpan* page_spans_ = nullptr;  // the page's part of the store
  std::vector<std::uint32_t> cell_of_;
  std::vector<GlyphSpan> piece_;
};

// Top to bottom; a line whose top is not a number goes after the others.
bool line_before(const CaretLine& a, const CaretLine& b) { return x_before(a.top, b.top); }

}  // namespace

SpanStore::~SpanStore() {
  for (const Block& b : blocks_) std::allocator<GlyphSpan>().deallocate(b.data, b.capacity);
}

GlyphSpan* SpanStore::take(std::size_t count) {
  if (count == 0) return nullptr;
  if (blocks_.empty() || blocks_.back().capacity - used_ < count) {
    const std::size_t capacity = std::max(count, std::min(kBlockSpans, expected_));
    blocks_.push_back({std::allocator<GlyphSpan>().allocate(capacity), capacity});
    used_ = 0;
  }
  GlyphSpan* at = blocks_.back().data + used_;
  used_ += count;
  expected_ -= std::min(expected_, count);
  return at;
}

void build_caret_lines(const LayoutResult& layout, std::vector<CaretLine>& lines, std::vector<CellRect>& cells,
                       SpanStore& store) {
  lines.clear();
  cells.clear();
  std::size_t spans = 0;
  std::size_t most_lines = 0;
  for (const Page& page : layout.pages) {
    for (const GlyphRun& run : page.runs) spans += run.glyphs.size();
    spans += page.images.size();
    most_lines += page.runs.size() + page.images.size() + page.caret_stops.size();
  }
  store.expect(spans);
  lines.reserve(most_lines);
  LineBuilder builder(store, lines);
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
