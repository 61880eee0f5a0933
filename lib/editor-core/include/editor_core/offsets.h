// Clean-up of the tree around the deletion of a text range: leaves whose
// text is deleted go, and no element list is ever left empty.
//
// A runless leaf is a paragraph without inlines or a "page-break" container
// without children; it owns one position of the walk. The walk position runs
// through the tree in document order: a paragraph with inlines moves it to
// the larger of itself and the paragraph's inline end, a runless leaf takes
// the current value as its own position and moves it on by one.
//
// A deletion runs, in this order: remove_runless_leaves_in on the old text
// and offsets; the text splice and the fixing of run offsets; the joining of
// paragraphs that lost their separator; reap_list with the new text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "editor_core/spans.h"
#include "udf_model/document.h"

namespace editor_core {

class Editor;

namespace offsets {

// Reads the text forward: the character at an offset, or that the offset is
// the end of the text, or beyond it.
class TextCursor {
 public:
  enum class At { Char, End, Beyond };
  explicit TextCursor(std::u32string_view text) : text_(text) {}
  At at(Offset offset, char32_t& c) const {
    if (offset < text_.size()) {
      c = text_[offset];
      return At::Char;
    }
    return offset == text_.size() ? At::End : At::Beyond;
  }
  std::u32string_view text() const { return text_; }

 private:
  std::u32string_view text_;
};

// The first pass over one list (recursive), before the characters of
// [start, end) are cut: removes the runless leaves whose position lies in the
// range and the paragraphs whose inline range lies inside it (one that does
// not end with a newline only when it is not the last of its list). A list
// keeps its last element; a lone page break becomes an empty paragraph.
// Adds every removal or replacement to `removed`.
void drop_list(std::vector<udf_model::Element>& list, Offset& position, Offset start, Offset end,
               std::u32string_view chars, std::size_t& removed);

// The second pass over one list (recursive), after the cut: removes the
// runless leaves whose own position no longer holds a newline (a paragraph
// exactly at the end of the text stays), except the last of a list.
void reap_list(std::vector<udf_model::Element>& list, Offset& position, const TextCursor& cursor,
               std::size_t& removed);

// The first pass over the editor's whole tree (through the rule), then, when
// the top level holds nothing but containers, an empty paragraph before the
// first footer (or at the end). Nothing, and 0, when start >= end. Answers
// the number of elements removed or replaced.
std::size_t remove_runless_leaves_in(Editor& editor, Offset start, Offset end);

// The second pass over the editor's whole tree, from position 0 with the
// current text. Answers the number of elements removed.
std::size_t reap_list(Editor& editor);

// An empty paragraph: no inlines, no tab stops, every length 0, no flags, no
// attributes.
udf_model::Element empty_paragraph();

}  // namespace offsets
}  // namespace editor_core
