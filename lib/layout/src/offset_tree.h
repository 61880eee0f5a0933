// Caret lines by their offset ranges: which lines contain an offset, reach
// furthest towards it, or overlap a range, in time logarithmic in the number
// of lines (plus the number of lines reported), whatever the ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout/caret_index.h"

namespace layout::detail {

// An offset range the tree can hold in place of a caret line.
struct OffsetSpan {
  Offset start = 0, end = 0;
};

class OffsetTree {
 public:
  // Over anything with a start and an end: caret lines, or spans.
  template <class Item>
  void build(std::span<const Item> items);
  // The same for lines that keep those of `old` outside one stretch: old
  // lines [old_first, old_end) gave way to lines [old_first, new_end), the
  // old lines behind moved by the change in count, and a kept line's start
  // is its old start moved by a map that keeps their order. The kept lines'
  // order is taken from `old` and merged with the stretch's, instead of
  // sorting every line again; lines that break that order are sorted whole.
  void update(std::span<const CaretLine> lines, const OffsetTree& old, std::uint32_t old_first,
              std::uint32_t old_end, std::uint32_t new_end);

  // The smallest line index with start <= offset <= end.
  std::optional<std::uint32_t> first_containing(Offset offset) const;
  // Among the lines with start <= offset, the one with the largest end; the
  // larger index among equals.
  std::optional<std::uint32_t> furthest_reaching(Offset offset) const;
  // Every line with start < hi and end > lo, by index.
  void overlapping(Offset lo, Offset hi, std::vector<std::uint32_t>& out) const;
  // Every line with start <= offset <= end, by index.
  void containing(Offset offset, std::vector<std::uint32_t>& out) const;

 private:
  // A segment tree over the lines sorted by start: each node knows the
  // largest end below it, the line reaching it (the larger index among
  // equals) and the smallest line index below it.
  struct Node {
    Offset max_end = 0;
    std::uint32_t reach = 0;
    std::uint32_t min_line = 0;
  };
  static Node join(const Node& a, const Node& b);
  // starts_, the leaves and the nodes from order_.
  template <class Item>
  void build_nodes(std::span<const Item> lines);

  // Positions in [0, limit) only.
  void stab(std::size_t node, std::size_t lo, std::size_t hi, std::size_t limit, Offset offset,
            std::optional<std::uint32_t>& best) const;
  // Positions in [0, limit) whose end is at least `least`.
  void collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t limit, Offset least,
               std::vector<std::uint32_t>& out) const;

  std::vector<std::uint32_t> order_;  // line indices by (start, index)
  std::vector<std::uint64_t> keys_;   // (start, index) while sorting
  std::vector<Offset> starts_;        // start of each, in that order
  std::size_t leaves_ = 0;            // a power of two >= the number of lines
  std::vector<Node> nodes_;           // heap order, root at 1
};

}  // namespace layout::detail
