/*
 * Finds the lines that contain an offset, overlap a range or reach furthest, using a binary tree
 * whose leaves are the lines in order of start. Each query first searches the sorted starts for
 * the leading lines that begin early enough, then uses the largest end kept in each node to settle
 * the rest. Leaves map back to line indices through `order_`, and results are such indices. The
 * tree copies starts and ends, so it answers for the lines as they were at the last `build` or
 * `update`.
 */
#include "offset_tree.h"

#include <algorithm>
#include <numeric>

namespace layout::detail {

// Equal ends go to the larger line index, so the result does not depend on the order of joining.
// `furthest_reaching` relies on this, as it takes nodes from both sides.
OffsetTree::Node OffsetTree::join(const Node& a, const Node& b) {
  Node out;
  const bool b_reaches = b.max_end > a.max_end || (b.max_end == a.max_end && b.reach > a.reach);
  out.max_end = b_reaches ? b.max_end : a.max_end;
  out.reach = b_reaches ? b.reach : a.reach;
  out.min_line = std::min(a.min_line, b.min_line);
  return out;
}

template <class Item>
void OffsetTree::build(std::span<const Item> lines) {
  const std::size_t n = lines.size();
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), std::uint32_t{0});
  // Lines mostly come in text order already; sort only when they do not.
  const auto by_start = [&](std::uint32_t a, std::uint32_t b) { return lines[a].start < lines[b].start; };
  if (!std::is_sorted(order_.begin(), order_.end(), by_start)) {
    // As keys of start and index, which sort stably without reaching into
    // the lines at every comparison, when every start fits in 32 bits.
    const bool small = std::all_of(lines.begin(), lines.end(),
                                   [](const Item& line) { return line.start <= UINT32_MAX; });
    if (small) {
      keys_.resize(n);
      for (std::size_t i = 0; i < n; ++i) keys_[i] = std::uint64_t{lines[i].start} << 32 | i;
      // The index in the low half makes every key distinct, so a plain sort still leaves equal
      // starts in index order.
      std::sort(keys_.begin(), keys_.end());
      for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<std::uint32_t>(keys_[i]);
    } else {
      std::stable_sort(order_.begin(), order_.end(), by_start);
    }
  }
  build_nodes(lines);
}

template void OffsetTree::build(std::span<const CaretLine>);
template void OffsetTree::build(std::span<const OffsetSpan>);

// Reuses the order of `old` where lines [old_first, old_end) were replaced by [old_first,
// new_end): the new stretch is sorted alone and merged into the kept lines. `old` must be another
// tree than this one, since `order_` is written while the old order is read.
void OffsetTree::update(std::span<const CaretLine> lines, const OffsetTree& old, std::uint32_t old_first,
                        std::uint32_t old_end, std::uint32_t new_end) {
  const std::size_t n = lines.size();
  // The range checks come first so that the unsigned differences cannot wrap. Replacing 3..5 by
  // 3..6 among 10 lines must give 10 - 2 + 3 = 11 lines; any mismatch means a full build.
  if (old_first > old_end || old_end > old.order_.size() || old_first > new_end ||
      old.order_.size() - (old_end - old_first) + (new_end - old_first) != n) {
    build(lines);
    return;
  }
  // The stretch's own lines, by (start, index).
  std::vector<std::uint32_t> stretch(new_end - old_first);
  std::iota(stretch.begin(), stretch.end(), old_first);
  const auto by_start = [&](std::uint32_t a, std::uint32_t b) { return lines[a].start < lines[b].start; };
  if (!std::is_sorted(stretch.begin(), stretch.end(), by_start)) std::stable_sort(stretch.begin(), stretch.end(), by_start);
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    return lines[a].start < lines[b].start || (lines[a].start == lines[b].start && a < b);
  };
  order_.resize(n);
  std::size_t out = 0, k = 0;
  bool ordered = true;
  std::optional<std::uint32_t> last;
  for (const std::uint32_t was : old.order_) {
    if (was >= old_first && was < old_end) continue;
    const std::uint32_t line = was < old_first ? was : was - old_end + new_end;
    // Starts are read from the new lines, so kept lines may have changed order among themselves.
    // The merge is then worthless and everything is sorted again.
    if (last && !before(*last, line)) ordered = false;
    while (k < stretch.size() && before(stretch[k], line)) order_[out++] = stretch[k++];
    order_[out++] = line;
    last = line;
  }
  while (k < stretch.size()) order_[out++] = stretch[k++];
  if (!ordered) {
    build(lines);
    return;
  }
  build_nodes(lines);
}

template <class Item>
void OffsetTree::build_nodes(std::span<const Item> lines) {
  const std::size_t n = lines.size();
  starts_.resize(n);
  for (std::size_t i = 0; i < n; ++i) starts_[i] = lines[order_[i]].start;

  // A power of two, at least 1, puts the root at node 1, the children of i at 2i and 2i + 1, and
  // leaf i at leaves_ + i. Five lines take 8 leaves and 16 nodes, with node 0 unused.
  leaves_ = 1;
  while (leaves_ < n) leaves_ *= 2;
  // Padding leaves are never visited: every query stops at `limit` <= n.
  nodes_.assign(2 * leaves_, Node{0, 0, UINT32_MAX});
  for (std::size_t i = 0; i < n; ++i) nodes_[leaves_ + i] = Node{lines[order_[i]].end, order_[i], order_[i]};
  for (std::size_t i = leaves_ - 1; i >= 1; --i) nodes_[i] = join(nodes_[2 * i], nodes_[2 * i + 1]);
}

void OffsetTree::stab(std::size_t node, std::size_t lo, std::size_t hi, std::size_t limit, Offset offset,
                      std::optional<std::uint32_t>& best) const {
  if (lo >= limit) return;
  const Node& n = nodes_[node];
  // Skips a subtree whose lines all end before the offset, or that has no smaller index than the
  // best so far. A leaf that gets past this is therefore a better match and needs no further test.
  if (n.max_end < offset || (best && n.min_line >= *best)) return;
  if (hi - lo == 1) {
    best = order_[lo];
    return;
  }
  const std::size_t mid = lo + (hi - lo) / 2;
  stab(2 * node, lo, mid, limit, offset, best);
  stab(2 * node + 1, mid, hi, limit, offset, best);
}

std::optional<std::uint32_t> OffsetTree::first_containing(Offset offset) const {
  const std::size_t limit = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                                     starts_.begin());
  std::optional<std::uint32_t> best;
  if (limit > 0) stab(1, 0, leaves_, limit, offset, best);
  return best;
}

// Looks only at lines starting at or before the offset, and the one found may still end before it.
std::optional<std::uint32_t> OffsetTree::furthest_reaching(Offset offset) const {
  const std::size_t limit = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                                     starts_.begin());
  if (limit == 0) return std::nullopt;
  // Join the nodes covering [0, limit), bottom up.
  std::optional<Node> acc;
  auto take = [&](const Node& n) { acc = acc ? join(*acc, n) : n; };
  std::size_t lo = leaves_;
  std::size_t hi = leaves_ + limit;
  // With 8 leaves and a limit of 5, lo and hi start at 8 and 13: node 12 is taken for the fifth
  // leaf, then node 2 for the first four.
  while (lo < hi) {
    if (lo & 1) take(nodes_[lo++]);
    if (hi & 1) take(nodes_[--hi]);
    lo /= 2;
    hi /= 2;
  }
  return acc->reach;
}

void OffsetTree::collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t limit, Offset least,
                         std::vector<std::uint32_t>& out) const {
  if (lo >= limit || nodes_[node].max_end < least) return;
  if (hi - lo == 1) {
    out.push_back(order_[lo]);
    return;
  }
  const std::size_t mid = lo + (hi - lo) / 2;
  collect(2 * node, lo, mid, limit, least, out);
  collect(2 * node + 1, mid, hi, limit, least, out);
}

// Touching is not overlapping: for 5 to 9, a line ending at 5 or starting at 9 is left out. Hence
// the strict search for `hi` and the least end of lo + 1.
void OffsetTree::overlapping(Offset lo, Offset hi, std::vector<std::uint32_t>& out) const {
  out.clear();
  const std::size_t limit =
      static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), hi) - starts_.begin());
  // No end lies past the largest offset.
  if (limit > 0 && lo != kNoOffset) collect(1, 0, leaves_, limit, lo + 1, out);
  std::sort(out.begin(), out.end());
}

void OffsetTree::containing(Offset offset, std::vector<std::uint32_t>& out) const {
  out.clear();
  const std::size_t limit =
      static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
  if (limit > 0) collect(1, 0, leaves_, limit, offset, out);
  // `collect` gathers in order of start; callers get ascending line indices.
  std::sort(out.begin(), out.end());
}

}  // namespace layout::detail
