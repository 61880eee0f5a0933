// Building the caret lines and cell rectangles of a layout result.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "layout/caret_index.h"

namespace layout::detail {

// The spans of every caret line, kept in blocks of 16 MiB (a page's spans
// too many for one get a block of their own) and written in place, page by
// page. A block is one allocation for many lines; it is also small enough
// for the heap to hand it back from one build to the next, where one buffer
// for a very large document would be mapped afresh, page by page, every
// time.
class SpanStore {
 public:
  SpanStore() = default;
  SpanStore(const SpanStore&) = delete;
  SpanStore& operator=(const SpanStore&) = delete;
  ~SpanStore();

  // How many spans will be taken in all, at most: no block is made larger
  // than what remains, so a short document's index stays small.
  void expect(std::size_t spans) { expected_ = spans; }
  // The next `count` slots, contiguous, to be written before they are read.
  GlyphSpan* take(std::size_t count);

 private:
  static constexpr std::size_t kBlockSpans = std::size_t{1} << 20;
  struct Block {
    GlyphSpan* data = nullptr;
    std::size_t capacity = 0;
  };
  std::vector<Block> blocks_;
  std::size_t used_ = 0;  // of the last block
  std::size_t expected_ = 0;
};

// The lines of every page, ordered by page and then by top (stably), and
// every page's cells with their page index. The lines' spans are views into
// `store`.
void build_caret_lines(const LayoutResult& layout, std::vector<CaretLine>& lines, std::vector<CellRect>& cells,
                       SpanStore& store);

}  // namespace layout::detail
