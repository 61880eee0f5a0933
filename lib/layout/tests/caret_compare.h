// Asks two caret indexes the same questions at random and names the first
// answer that differs: for an index read in place against one built at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "layout/caret_index.h"

namespace caret_test {

// `count` questions of every kind, in random order, about pages up to one
// past `pages` and offsets up to a few past `last` (and the largest ones),
// points often on a line's edge or inside a cell of `reference`.
inline std::string first_different_answer(const layout::CaretIndex& tried, const layout::CaretIndex& reference,
                                          std::size_t pages, layout::Offset last, std::mt19937& rng, int count) {
  using layout::Offset;
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const auto offset = [&]() -> Offset {
    const std::size_t kind = pick(40);
    if (kind == 0) return layout::kNoOffset;
    if (kind == 1) return layout::kNoOffset - 1 - pick(3);
    return static_cast<Offset>(pick(static_cast<std::size_t>(last) + 6));
  };
  const auto& lines = reference.lines();
  const auto& cells = reference.cells();
  for (int q = 0; q < count; ++q) {
    std::size_t page = pick(pages + 1);
    float x = uniform(-50, 650);
    float y = uniform(-60, 950);
    if (!lines.empty() && pick(2) == 0) {
      const layout::CaretLine& l = lines[pick(lines.size())];
      page = l.page;
      y = (pick(2) == 0 ? l.top : l.top + l.height) + uniform(-0.8f, 0.8f);
      x = l.end_x + uniform(-60, 20);
    }
    if (!cells.empty() && pick(4) == 0) {
      const layout::CellRect& c = cells[pick(cells.size())];
      page = c.page;
      x = uniform(std::min(c.x0, c.x1), std::max(c.x0, c.x1));
      y = uniform(std::min(c.y0, c.y1), std::max(c.y0, c.y1));
    }
    const Offset a = offset();
    const Offset b = pick(3) == 0 ? a + pick(400) : offset();
    const std::string at = "question " + std::to_string(q) + " (page " + std::to_string(page) + ", offset " +
                           std::to_string(a) + "): ";
    switch (pick(7)) {
      case 0:
        if (tried.hit_test(page, x, y) != reference.hit_test(page, x, y)) return at + "click";
        break;
      case 1:
        if (tried.caret(a) != reference.caret(a)) return at + "caret";
        break;
      case 2:
        if (tried.line_start(a) != reference.line_start(a) || tried.line_end(a) != reference.line_end(a)) {
          return at + "line ends";
        }
        break;
      case 3: {
        const bool down = pick(2) == 0;
        if (tried.vertical_move(a, down, x) != reference.vertical_move(a, down, x)) return at + "vertical move";
        break;
      }
      case 4:
        if (tried.selection_rects(a, b) != reference.selection_rects(a, b)) return at + "selection";
        break;
      case 5: {
        const layout::OffsetRange ranges[] = {{a, b}, {offset(), offset()}};
        const bool whole = pick(2) == 0;
        const auto n = static_cast<std::size_t>(1 + pick(2));
        if (tried.selection_rects_cells({ranges, n}, whole) != reference.selection_rects_cells({ranges, n}, whole)) {
          return at + "cell selection";
        }
        break;
      }
      default:
        if (tried.cell_bounds_at(page, x, y) != reference.cell_bounds_at(page, x, y)) return at + "cell bounds";
        break;
    }
  }
  return "";
}

}  // namespace caret_test
