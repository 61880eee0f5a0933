// Incremental relayout: after an edit, lay out again only the pages the edit
// can change and take the rest from the previous result, with their text
// offsets moved by the change in length and their page numbers redone. The
// result equals what layout_document_with gives for the edited document
// (with the formatting marks added after, when they are shown), bit for
// bit, and so does the caret index built from it.
//
// How to use it, per open document:
//   LayoutMemo memo;
//   LayoutResult result = layout_document_memo(doc, fonts, options, marks, memo);
//   ... after every edit, with what the editor reports as touched:
//   RelayoutReport report;
//   result = relayout_document(std::move(result), memo, doc, fonts, options, marks, change, &report);
//   index = CaretIndex(result, index, report);
// The previous result is consumed: its pages move into the new one. The
// memo belongs to that result and is updated with it; a result and memo
// that drifted apart (a result changed other than by this pair) must be
// made afresh with layout_document_memo. Changes the editor does not report
// (document properties, the archive's extras) also need a fresh layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "layout/font_resolver.h"
#include "layout/options.h"
#include "layout/page.h"
#include "udf_model/document.h"

namespace layout {

// What an edit touched, in terms of the edited document (the editor's
// LayoutTouch, copied field by field).
struct LayoutChange {
  bool any = true;   // something changed at all
  bool full = true;  // lay out whole: the page format or the named styles changed
  // Top-level elements changed, inserted or standing where others were
  // removed: [first, end) of the current list; elements outside it are the
  // previous ones (those behind it moved by the change in count).
  bool elements = false;
  std::size_t first = 0;
  std::size_t end = 0;
  // The text changed in [text_from, text_to) of the current text; before
  // it the text is as it was, from text_to on it is the old text moved.
  bool text = false;
  Offset text_from = 0;
  Offset text_to = 0;
};

// The change an editor's touch record describes: any record with these
// fields (editor_core::LayoutTouch), copied field by field.
template <class Touch>
LayoutChange layout_change_of(const Touch& touch) {
  LayoutChange change;
  change.any = touch.any;
  change.full = touch.full;
  change.elements = touch.elements;
  change.first = touch.first;
  change.end = touch.end;
  change.text = touch.text;
  change.text_from = touch.text_from;
  change.text_to = touch.text_to;
  return change;
}

// Which pages a relayout made anew: the native program hashes only these
// again (and the reused pages whose number run was redone).
struct RelayoutReport {
  bool full = true;              // laid out whole: every page is new
  std::size_t first_page = 0;    // pages [first_page, end_page) are new
  std::size_t end_page = 0;
  std::ptrdiff_t page_shift = 0;  // a reused page behind them moved by this many pages
  // The page-number run of reused pages was redone: their signatures may
  // have changed too.
  bool numbers_redone = false;
  // Offsets of reused pages behind the new ones moved: from offset_from on
  // by offset_delta.
  Offset offset_from = 0;
  std::int64_t offset_delta = 0;
  // A reused page before the new ones had offsets moved (the copy of the
  // header or footer being edited): the caret index is built whole.
  bool index_whole = false;
};

// What a layout remembers for the next relayout: the pager's state at the
// start of every top-level element, what each page holds of the body, and
// the inputs the reused pages depend on. Opaque; move-only.
class LayoutMemo {
 public:
  LayoutMemo();
  ~LayoutMemo();
  LayoutMemo(LayoutMemo&&) noexcept;
  LayoutMemo& operator=(LayoutMemo&&) noexcept;

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// layout_document_with, plus the formatting marks when `marks` is set,
// remembering into `memo` what a relayout needs.
LayoutResult layout_document_memo(const udf_model::Document& document, const FontResolver& resolver,
                                  const LayoutOptions& options, bool marks, LayoutMemo& memo);

// The layout of the edited document from the previous one. Falls back to a
// whole layout when the change says so, when the options, marks, page format,
// named styles or their resolver differ from the previous run's, when the
// header, the footer or the page-number setting changed, and when the
// change does not fit the memo.
LayoutResult relayout_document(LayoutResult previous, LayoutMemo& memo, const udf_model::Document& document,
                               const FontResolver& resolver, const LayoutOptions& options, bool marks,
                               const LayoutChange& change, RelayoutReport* report = nullptr);

}  // namespace layout
