// The styled pieces of a text range and the primitive edits of the text and
// of the inline offsets. These work on any element list (a document's, a
// fragment's): on an editor's document use the Editor members of the same
// names instead, which record what they change for undo (editor.h).
//
// Every function recurses into tables (rows, cells, the cell's elements) and
// containers (their children), so header, footer and table text is reached
// like body text. None of them fails: offsets past the text, overlapping or
// unsorted runs give odd results, never a fault.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_core/function_ref.h"
#include "editor_core/spans.h"
#include "udf_model/document.h"

namespace editor_core {

class Editor;

// The character at `at`, or none past the end. Every read of the text by
// an offset that came from the tree goes through here.
inline std::optional<char32_t> char_at(std::u32string_view text, Offset at) {
  if (at >= text.size()) return std::nullopt;
  return text[at];
}
inline bool newline_at(std::u32string_view text, Offset at) { return at < text.size() && text[at] == U'\n'; }

// A piece of styled text.
struct RunSegment {
  std::u32string text;
  udf_model::CharStyle style;  // CharStyle::default_style() for text no run covers
  udf_model::AttrMap attrs;    // the run's kept attributes; empty for uncovered text
  bool operator==(const RunSegment&) const = default;
};

// The part of one text run that overlaps a range. Points into the tree: valid
// while the tree is unchanged.
struct RunPiece {
  Offset start = 0;
  Offset end = 0;
  const udf_model::Inline::Run* run = nullptr;
};

// The whole range [start, min(end, text length)) as segments, split only
// where the style or the attributes change; text no run covers comes in the
// default style. `chars` stands in for the document's text when given.
std::vector<RunSegment> runs_in_with(const Editor& editor, Offset start, Offset end);
std::vector<RunSegment> runs_in_with(const Editor& editor, Offset start, Offset end, std::u32string_view chars);
// The same over any tree and text.
std::vector<RunSegment> runs_in_with(const std::vector<udf_model::Element>& elements, Offset start, Offset end,
                                     std::u32string_view chars);
// Collects, in walk order, the non-empty overlaps of the text runs with
// [start, end). Element inlines are skipped.
void runs_in_with_walk(const std::vector<udf_model::Element>& elements, Offset start, Offset end,
                       std::vector<RunPiece>& out);
// Appends chars[from, to) to `out`, merged into the last segment when its
// style and attributes are equal. Nothing for from >= to; `to` is clamped to
// the characters.
void runs_in_with_push_seg(std::vector<RunSegment>& out, std::u32string_view chars, Offset from, Offset to,
                           const udf_model::CharStyle& style, const udf_model::AttrMap& attrs);

// The segments of [start, min(end, text length)) from the run pieces that
// overlap it (sorted here by start): what no piece covers comes in the
// default style.
std::vector<RunSegment> segments_of_pieces(std::vector<RunPiece>& pieces, Offset start, Offset end,
                                           std::u32string_view chars);

// Closes a paragraph that a newline at `at` ends, as splitting it there
// does: the last run ending at `at` takes the newline; without one a run in
// the style of its last run is added; a paragraph without inlines leaves its
// newline to the made-up position.
void close_paragraph_at(udf_model::Paragraph& para, Offset at);

// Replaces the characters [from, to) by `replacement`; offsets past the end
// count as the end and `to` below `from` as `from`. The tree is not touched.
void splice_buffer(std::u32string& text, Offset from, Offset to, std::u32string_view replacement);

// Every inline starting at or after `at` moves by `delta`, saturating at 0
// and at the largest offset. Lengths stay.
void shift_starts(std::vector<udf_model::Element>& elements, Offset at, std::ptrdiff_t delta);

// Collapses the removed range [from, to) out of every inline: a position
// inside it moves to `from`, one behind it moves back by its width.
// Inlines wholly inside become empty at `from`. Nothing when from >= to.
void clamp_offsets(std::vector<udf_model::Element>& elements, Offset from, Offset to);

// Splits the text runs that overlap [from, to) at `from` and `to` and applies
// the action (style and attributes) to the covered pieces. Equal neighbours
// are not merged; element inlines stay as they are.
void apply_run_in_range(std::vector<udf_model::Element>& elements, Offset from, Offset to,
                        FnRef<void(udf_model::Inline::Run&)> action);
void apply_char_style_range(std::vector<udf_model::Element>& elements, Offset from, Offset to,
                            FnRef<void(udf_model::CharStyle&)> action);

// Every text run with max(from, start) < min(to, end), in walk order.
void for_each_run_in_range(const std::vector<udf_model::Element>& elements, Offset from, Offset to,
                           FnRef<void(const udf_model::Inline::Run&)> visitor);

// After `count` characters went in at `position` and the starts were shifted:
// lengthens the run that should take them (the one ending at or containing
// the position when `prefer_before`, else the one the shift pushed behind
// them). False when no paragraph has such a run.
bool grow_run_in_elements(std::vector<udf_model::Element>& elements, Offset position, Offset count,
                          bool prefer_before);

// A text piece (non-empty, no newline) or a newline marker.
struct SplitPiece {
  bool newline = false;
  std::u32string text;
  bool operator==(const SplitPiece&) const = default;
};
// Splits at newlines, keeping one marker per newline; carriage returns are
// dropped ("\r\n" is one marker).
std::vector<SplitPiece> split_keep_newlines(std::u32string_view text);

namespace run_style_covering {
// The style of the last run in walk order with start <= position < end;
// `style` stays as it was when no run covers the position.
void walk(const std::vector<udf_model::Element>& elements, Offset position,
          std::optional<udf_model::CharStyle>& style);
}  // namespace run_style_covering

// Removes text runs of length 0 and "image" and "barcode" inlines of length
// 0; other empty element inlines stay.
void prune_empty_runs(std::vector<udf_model::Element>& elements);

// The per-element forms the Editor applies one top-level element at a time.
namespace element_ops {
void shift_starts(udf_model::Element& element, Offset at, std::ptrdiff_t delta);
void clamp_offsets(udf_model::Element& element, Offset from, Offset to);
void apply_run_in_range(udf_model::Element& element, Offset from, Offset to,
                        FnRef<void(udf_model::Inline::Run&)> action);
void prune_empty_runs(udf_model::Element& element);
// Visits every inline inside the element, in walk order.
void for_each_inline(const udf_model::Element& element, FnRef<void(const udf_model::Inline&)> visit);
void for_each_inline_mut(udf_model::Element& element, FnRef<void(udf_model::Inline&)> visit);
void for_each_paragraph_mut(udf_model::Element& element, FnRef<void(udf_model::Paragraph&)> visit);
}  // namespace element_ops

}  // namespace editor_core
