/*
 * Puts a block's drawables on a page by appending them to the page's lists first and shifting them
 * second. The list sizes, read before anything is appended, tell the shift where the new entries
 * begin, so what the page already held stays where it was. A copied block is left intact and can
 * be stamped again, while a moved block gives up its contents. Both ways share the same shift.
 */
#include "block_stamp.h"

#include <iterator>
#include <utility>

namespace layout {

namespace {

// Moves the drawables appended to `page` from the given list sizes on.
struct Marks {
  std::size_t runs, rules, images, borders, caret_stops, line_marks;
  explicit Marks(const Page& p)
      : runs(p.runs.size()),
        rules(p.rules.size()),
        images(p.images.size()),
        borders(p.borders.size()),
        caret_stops(p.caret_stops.size()),
        line_marks(p.line_marks.size()) {}
};

// With 3 runs on the page before and 2 appended, from.runs is 3 and only runs 3 and 4 move. A list
// that the form left out has not grown, so its loop does nothing.
void shift_appended(Page& page, const Marks& from, float dy, bool keep_offsets) {
  for (std::size_t i = from.runs; i < page.runs.size(); ++i) {
    GlyphRun& run = page.runs[i];
    run.baseline += dy;
    if (!keep_offsets) {
      for (Glyph& g : run.glyphs) g.offset = kNoOffset;
    }
  }
  for (std::size_t i = from.rules; i < page.rules.size(); ++i) {
    page.rules[i].y0 += dy;
    page.rules[i].y1 += dy;
  }
  for (std::size_t i = from.images; i < page.images.size(); ++i) {
    page.images[i].y += dy;
    if (!keep_offsets) page.images[i].offset = kNoOffset;
  }
  for (std::size_t i = from.borders; i < page.borders.size(); ++i) page.borders[i].y += dy;
  for (std::size_t i = from.caret_stops; i < page.caret_stops.size(); ++i) {
    page.caret_stops[i].top += dy;
    page.caret_stops[i].baseline += dy;
  }
  for (std::size_t i = from.line_marks; i < page.line_marks.size(); ++i) page.line_marks[i].baseline += dy;
}

template <class T>
void append_copy(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

template <class T>
void append_moved(std::vector<T>& to, std::vector<T>&& from) {
  // An empty target takes over the source's whole buffer, which saves moving the elements one by
  // one. Its mark is then 0, so the shift covers the whole list.
  if (to.empty()) {
    to = std::move(from);
  } else {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  }
}

}  // namespace

void stamp_block(const Block& block, Page& page, float dy, StampForm form) {
  // Must come before the appends: sizes read after them would leave nothing to shift.
  const Marks marks(page);
  append_copy(page.runs, block.runs);
  append_copy(page.rules, block.rules);
  append_copy(page.images, block.images);
  append_copy(page.borders, block.borders);
  if (form.caret_stops) append_copy(page.caret_stops, block.caret_stops);
  if (form.line_marks) append_copy(page.line_marks, block.line_marks);
  shift_appended(page, marks, dy, form.keep_offsets);
}

void move_block(Block&& block, Page& page, float dy) {
  const Marks marks(page);
  append_moved(page.runs, std::move(block.runs));
  append_moved(page.rules, std::move(block.rules));
  append_moved(page.images, std::move(block.images));
  append_moved(page.borders, std::move(block.borders));
  append_moved(page.caret_stops, std::move(block.caret_stops));
  append_moved(page.line_marks, std::move(block.line_marks));
  shift_appended(page, marks, dy, true);
}

}  // namespace layout
