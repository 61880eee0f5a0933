// Putting a finished block onto a page: every drawable moved down by the
// block's top on the page. Headers, footers and table rows are drawn this
// way.
#pragma once

#include "layout/pager.h"

namespace layout {

struct StampForm {
  // Glyphs and pictures keep their document offsets; otherwise they become
  // kNoOffset and the caret index passes over them.
  bool keep_offsets = true;
  bool caret_stops = true;
  bool line_marks = true;
};

// Copies `block` onto `page`, moved down by `dy`.
void stamp_block(const Block& block, Page& page, float dy, StampForm form);

// Moves everything of `block` onto `page`, moved down by `dy`, offsets,
// caret stops and line marks included.
void move_block(Block&& block, Page& page, float dy);

}  // namespace layout
