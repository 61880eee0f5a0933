#include "line_grouping.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <limits>
#include <new>


namespace layout::detail {

namespace {

bool key_before(const std::pair<float, std::uint32_t>& entry, float value) { return entry.first < value; }

constexpr std::size_t kRunsAhead = 8;

void prefetch(std::span<const Glyph> glyphs) {
  constexpr std::size_t kCacheLine = 64;
  const auto* at = reinterpret_cast<const char*>(glyphs.data());
  const auto* end = reinterpret_cast<const char*>(glyphs.data() + glyphs.size());
  for (; at < end; at += kCacheLine) __builtin_prefetch(at);
}

// The smallest offset of the glyphs and one past the largest, read as the
// glyphs' own 32 bits, where kNoOffset is the largest value: the smallest
// is the smallest value, and one past the largest the largest value plus
// one, which turns kNoOffset into 0 (so 0 means no offset at all). One pass
// without a branch over what is most of the layout's memory.
std::pair<std::uint32_t, std::uint32_t> offset_bounds(std::span<const Glyph> glyphs) {
  static_assert(sizeof(GlyphOffset) == 4 && std::is_trivially_copyable_v<GlyphOffset> && offsetof(Glyph, offset) == 0 &&
                static_cast<Offset>(GlyphOffset(kNoOffset)) == kNoOffset);
  std::uint32_t lo = UINT32_MAX;
  std::uint32_t end = 0;
  for (const Glyph& glyph : glyphs) {
    std::uint32_t value = 0;
    std::memcpy(&value, &glyph.offset, sizeof value);
    lo = std::min(lo, value);
    end = std::max(end, value + 1u);
  }
  return {lo, end};
}

}  // namespace

std::optional<std::uint32_t> BaselineKeys::find(float value) const {
  if (!std::isfinite(value)) return std::nullopt;
  // Every key within the limit lies inside this window: below 2^17 the
  // window's rounding is far smaller than its margin, and above it two
  // distinct floats are already further apart than the limit, so only the
  // value itself can match.
  const float from = value - 2 * kSameBaseline;
  const float to = value + 2 * kSameBaseline;
  // Lines mostly come top to bottom: a new one lies below every key.
  if (sorted_.empty() || sorted_.back().first < from) return std::nullopt;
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
  starts_.clear();
  if (cells.empty()) return;
  for (const CellBox& c : cells) starts_.push_back(c.offset);
  std::sort(starts_.begin(), starts_.end());
  starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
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

std::optional<std::uint32_t> CellFinder::owner(Offset offset) const {
  std::optional<std::uint32_t> best;
  for (const std::uint32_t id : row_) {
    const Offset start = cells_[id].offset;
    if (start > offset || (best && cells_[*best].offset >= start)) continue;
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), start);
    if (next == starts_.end() || offset < *next) best = id;
  }
  return best;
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

void sort_spans(std::span<GlyphSpan> spans) {
  const auto by_x = [](const GlyphSpan& a, const GlyphSpan& b) { return x_before(a.x0, b.x0); };
  // Lines are mostly laid out left to right already.
  if (!std::is_sorted(spans.begin(), spans.end(), by_x)) std::stable_sort(spans.begin(), spans.end(), by_x);
}

std::size_t PageGroups::plan(std::span<const GlyphRun> runs, std::span<const ImageBox> objects, bool placed_only) {
  runs_ = runs;
  objects_ = objects;
  groups_.clear();
  keys_.clear();
  object_metrics_.clear();
  object_keys_.clear();
  run_group_.assign(runs.size(), kNone);
  object_group_.assign(objects.size(), kNone);
  auto group_of = [&](float baseline) {
    if (const auto found = keys_.find(baseline)) return *found;
    const auto id = static_cast<std::uint32_t>(groups_.size());
    Group group;
    group.baseline = baseline;
    groups_.push_back(group);
    keys_.add(baseline, id);
    return id;
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // The glyphs of each run lie elsewhere on the heap, too few for the
    // processor to see a stream in them: fetch those of the runs ahead while
    // this one is looked at, so that `fill` finds them in the cache.
    if (r + kRunsAhead < runs.size()) prefetch(runs[r + kRunsAhead].glyphs);
    const GlyphRun& run = runs[r];
    if (placed_only && std::none_of(run.glyphs.begin(), run.glyphs.end(),
                                    [](const Glyph& g) { return g.offset != kNoOffset; })) {
      continue;
    }
    const std::uint32_t id = group_of(run.baseline);
    groups_[id].size = std::max(groups_[id].size, run.size);
    groups_[id].count += run.glyphs.size();  // at most: glyphs without offsets take no slot
    run_group_[r] = id;
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const ImageBox& box = objects[i];
    if (box.offset == kNoOffset) continue;
    const float baseline = box.y + box.h - box.descent;
    const std::uint32_t id = group_of(baseline);
    ++groups_[id].count;
    object_group_[i] = id;
    const float ascent = box.h - box.descent;
    if (const auto found = object_keys_.find(baseline)) {
      Objects& m = object_metrics_[*found];
      m.ascent = std::max(m.ascent, ascent);
      m.descent = std::max(m.descent, box.descent);
    } else {
      object_keys_.add(baseline, static_cast<std::uint32_t>(object_metrics_.size()));
      object_metrics_.push_back({ascent, box.descent});
    }
  }
  std::size_t total = 0;
  for (Group& g : groups_) {
    g.begin = total;
    total += g.count;
    g.count = 0;
  }
  return total;
}

void PageGroups::ranges(std::span<const GlyphRun> runs, std::span<const ImageBox> objects,
                        std::vector<OffsetSpan>& out) {
  groups_.clear();
  keys_.clear();
  auto widen = [&](float baseline, Offset lo, Offset hi) {
    std::uint32_t id = 0;
    if (const auto found = keys_.find(baseline)) {
      id = *found;
    } else {
      id = static_cast<std::uint32_t>(groups_.size());
      Group group;
      group.baseline = baseline;
      groups_.push_back(group);
      keys_.add(baseline, id);
    }
    Group& g = groups_[id];
    g.smallest = std::min(g.smallest, lo);
    g.largest = std::max(g.largest, hi);
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // Each run's glyphs lie elsewhere on the heap: fetch those ahead.
    if (r + kRunsAhead < runs.size()) prefetch(runs[r + kRunsAhead].glyphs);
    const GlyphRun& run = runs[r];
    const auto [lo, end] = offset_bounds(run.glyphs);
    // A run without a single offset opens no group.
    if (end != 0) widen(run.baseline, lo, Offset{end} - 1);
  }
  for (const ImageBox& box : objects) {
    if (box.offset != kNoOffset) widen(box.y + box.h - box.descent, box.offset, box.offset);
  }
  for (const Group& g : groups_) out.push_back({g.smallest, g.largest + 1});
}

namespace {

// Writes spans of one group, keeping its figures. The figures are worked on
// in a copy: written through the group, they would have to be stored and
// loaded again for every span, which might alias them.
class GroupWriter {
 public:
  GroupWriter(PageGroups::Group& group, GlyphSpan* slots)
      : group_(group), figures_(group), from_(slots + group.begin + group.count), to_(from_) {}
  ~GroupWriter() {
    figures_.count += static_cast<std::size_t>(to_ - from_);
    group_ = figures_;
  }
  GroupWriter(const GroupWriter&) = delete;
  GroupWriter& operator=(const GroupWriter&) = delete;

  // The common run, in one pass without branches: every glyph carries an
  // offset, the offsets rise strictly and the x positions are numbers that
  // never fall (from the group's last one on). Then the figures follow from
  // the run's ends: nothing breaks the x order, the first glyph has the
  // smallest offset and the last the largest. False for any other run, with
  // nothing kept of what was written.
  bool put_plain(std::span<const Glyph> glyphs) {
    if (glyphs.empty()) return true;
    GlyphSpan* to = to_;
    const Glyph& front = glyphs.front();
    Offset previous = front.offset;
    float last_x0 = front.x;
    // NaN compares false: a run with one is not plain.
    bool plain = (previous != kNoOffset) & (front.x >= figures_.last_x0);
    new (to++) GlyphSpan{previous, front.x, front.x + front.advance};
    for (const Glyph& glyph : glyphs.subspan(1)) {
      const Offset offset = glyph.offset;
      const float x0 = glyph.x;
      new (to++) GlyphSpan{offset, x0, x0 + glyph.advance};
      plain &= (offset > previous) & (offset != kNoOffset) & (x0 >= last_x0);
      previous = offset;
      last_x0 = x0;
    }
    if (!plain) return false;
    const GlyphSpan& last = to[-1];
    figures_.last_x0 = last.x0;
    figures_.smallest = std::min<Offset>(figures_.smallest, to_->offset);
    if (last.offset >= figures_.largest) {
      figures_.largest = last.offset;
      figures_.largest_x1 = last.x1;
    }
    to_ = to;
    return true;
  }

  void put(Offset offset, float x0, float x1) {
    new (to_++) GlyphSpan{offset, x0, x1};
    figures_.in_x_order = figures_.in_x_order && !x_before(x0, figures_.last_x0);
    figures_.last_x0 = x0;
    figures_.smallest = std::min(figures_.smallest, offset);
    if (offset >= figures_.largest) {
      figures_.largest = offset;
      figures_.largest_x1 = x1;
    }
  }

 private:
  PageGroups::Group& group_;
  PageGroups::Group figures_;
  GlyphSpan* const from_;
  GlyphSpan* to_;
};

}  // namespace

void PageGroups::fill(GlyphSpan* slots) {
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    if (run_group_[r] == kNone) continue;
    GroupWriter out(groups_[run_group_[r]], slots);
    const std::span<const Glyph> glyphs = runs_[r].glyphs;
    if (out.put_plain(glyphs)) continue;
    for (const Glyph& glyph : glyphs) {
      if (glyph.offset != kNoOffset) out.put(glyph.offset, glyph.x, glyph.x + glyph.advance);
    }
  }
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (object_group_[i] == kNone) continue;
    const ImageBox& box = objects_[i];
    GroupWriter(groups_[object_group_[i]], slots).put(box.offset, box.x, box.x + box.w);
  }
}

PageGroups::Objects PageGroups::objects_at(float baseline) const {
  const auto found = object_keys_.find(baseline);
  return found ? object_metrics_[*found] : Objects{};
}

}  // namespace layout::detail

namespace layout {

std::vector<LineGroup> group_glyphs_by_line(std::span<const GlyphRun> runs) {
  detail::PageGroups grouping;
  std::vector<GlyphSpan> spans(grouping.plan(runs, {}, false));
  grouping.fill(spans.data());
  std::vector<LineGroup> groups;
  groups.reserve(grouping.groups().size());
  for (const auto& g : grouping.groups()) {
    const auto from = spans.begin() + static_cast<std::ptrdiff_t>(g.begin);
    groups.push_back({g.baseline, g.size, std::vector<GlyphSpan>(from, from + static_cast<std::ptrdiff_t>(g.count))});
  }
  return groups;
}

}  // namespace layout
