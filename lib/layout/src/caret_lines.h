// Building the caret lines and cell rectangles of a layout result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "layout/caret_index.h"

namespace layout::detail {

// The spans of every caret line, in one buffer written in place, page by
// page. The buffer is kept from one build to the next (see
// CaretIndex::Lookup): for a long document it is too large for the heap to
// keep once freed, and a fresh one costs a page fault for every few hundred
// spans the first time it is written, far more than writing the spans.
class SpanStore {
 public:
  SpanStore() = default;
  SpanStore(const SpanStore&) = delete;
  SpanStore& operator=(const SpanStore&) = delete;
  ~SpanStore();

  // Starts over for `spans` slots in all, keeping the buffer when it holds
  // them; a new buffer gets an eighth more, so that a document that grows a
  // little as it is edited keeps it (unless `exact`).
  void reset(std::size_t spans, bool exact = false);
  // The next `count` slots, contiguous, to be written before they are read.
  GlyphSpan* take(std::size_t count);
  std::size_t capacity() const { return capacity_; }
  // Slots not taken yet.
  std::size_t room() const { return capacity_ - used_; }
  void swap(SpanStore& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
    std::swap(used_, other.used_);
  }

 private:
  GlyphSpan* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// Upper bounds of what an index of a layout holds, for its buffers.
struct IndexSize {
  std::size_t spans = 0;  // glyphs and objects
  std::size_t lines = 0;  // runs, objects and caret stops
};
IndexSize index_size(const LayoutResult& layout);

// The lines of every page, ordered by page and then by top (stably), and
// every page's cells with their page index. The lines' spans are views into
// `store`.
void build_caret_lines(const LayoutResult& layout, IndexSize size, std::vector<CaretLine>& lines,
                       std::vector<CellRect>& cells, SpanStore& store);

// build_caret_lines for the one page `layout.pages[index]`, its store sized
// to the page.
void build_page_lines(const LayoutResult& layout, std::size_t index, std::vector<CaretLine>& lines,
                      std::vector<CellRect>& cells, SpanStore& store);

// A range of lines or cells, [begin, end).
struct Range {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// What a relayout kept of the previous layout: pages outside [first, end)
// are the old pages (those from `end` on moved by `shift` pages), their
// offsets from `from` on moved by `delta`.
struct ReusedPages {
  std::size_t first = 0;
  std::size_t end = 0;
  std::ptrdiff_t shift = 0;
  Offset from = 0;
  std::int64_t delta = 0;
};

// build_caret_lines for a layout that reuses pages of the one `old_lines`
// and `old_cells` were built from (`old_page_lines` and `old_page_cells`
// give each old page's range of them): the lines and cells of reused pages
// are copied, their page and offsets moved; the other pages are built.
// With `copy` false the reused lines' spans stay where they are in `store`,
// which must be the store they view into, and their offsets are moved
// there; the new pages' spans are taken from the store's room (the caller
// checks there is enough).
void update_caret_lines(const LayoutResult& layout, IndexSize size, const ReusedPages& reused, bool copy,
                        std::span<const CaretLine> old_lines, std::span<const CellRect> old_cells,
                        std::span<const Range> old_page_lines, std::span<const Range> old_page_cells,
                        std::vector<CaretLine>& lines, std::vector<CellRect>& cells, SpanStore& store);

}  // namespace layout::detail
