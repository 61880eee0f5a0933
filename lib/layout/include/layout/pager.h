// Working types of a layout run: the pager that fills pages top to bottom,
// and the block, a laid-out piece (a table cell's content, a header or
// footer) that is not on a page yet.
#pragma once

#include <cstddef>
#include <vector>

#include "layout/page.h"

namespace layout {

// Drawables with y measured from the block's top. `height` is the block's
// vertical cursor while it is filled and its height when finished.
struct Block {
  std::vector<GlyphRun> runs;
  std::vector<Rule> rules;
  std::vector<CaretStop> caret_stops;
  std::vector<ImageBox> images;
  std::vector<BorderBox> borders;
  std::vector<LineMark> line_marks;
  float height = 0;
  friend bool operator==(const Block&, const Block&) = default;
};

// Pages are numbered from 1: the page being filled is number
// pages.size() + 1. A page numbered below `header_start` has no header and
// uses `early_top` as its band top; likewise `footer_start` and
// `early_bottom` for the band bottom.
struct Pager {
  std::vector<Page> pages;  // finished
  Page page;                // being filled
  float y = 0;              // top of the next thing to place on `page`
  float top = 0;
  float bottom = 0;
  float early_top = 0;
  std::size_t header_start = 1;
  float early_bottom = 0;
  std::size_t footer_start = 1;

  // Band of page number n (1-based).
  float top_of(std::size_t n) const { return n < header_start ? early_top : top; }
  float bottom_of(std::size_t n) const { return n < footer_start ? early_bottom : bottom; }
  std::size_t page_number() const { return pages.size() + 1; }

  // Makes room for a thing of height h: when it does not fit below `y` and
  // the page already holds something, the page is finished and `y` moves to
  // the next page's band top. A thing taller than an empty page stays and
  // overflows.
  void ensure(float h);
  // A forced page break; on a page that holds nothing yet it does nothing,
  // so two breaks in a row give one new page.
  void break_now();
  // Moves the page being filled into `pages` (also when it is empty) and
  // starts the next one at its band top.
  void finish_page();
};

}  // namespace layout
