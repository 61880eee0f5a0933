// Breaking a measured paragraph into lines: indents, first-line offset, tab
// stops, greedy breaking and line heights. The breaker only decides what
// goes on each line and where, relative to the line's start; a LineSink
// places the finished lines (into a block, or onto pages).
//
// What the breaker guarantees, for any input:
//  1. Every Glyph and Object item is placed exactly once, in item order, and
//     lines are emitted in order; spaces and tabs only move the pen.
//  2. At least one line is emitted, and the last one has `last` set.
//  3. Every line with content holds at least one item: a word wider than the
//     line is split between items, a lone item wider than the line stays.
//  4. A line ends past `break_right` only by a single item or word that
//     fitted nowhere else, by up to 0.01 pt of tolerance, or by a tab stop
//     that lay within 0.5 pt of the edge. Lines may hold no items (an empty
//     paragraph, a line of spaces, a tab stop beyond the edge).
//  5. Work is linear in the number of tokens: every token is consumed once,
//     whatever the widths (zero, negative or huge indents included).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout/items.h"
#include "layout/page.h"
#include "udf_model/document.h"
#include "udf_model/tab_stop.h"

namespace layout {

// An item on the line being built; x is relative to the line's start.
struct PlacedItem {
  std::uint32_t style = 0;
  float x = 0;
  float width = 0;
  std::uint32_t gaps_before = 0;  // justifiable gaps before it on the line
  Offset offset = 0;
  std::uint32_t object = kNoObject;
  float height = 0;
  float descent = 0;
  std::uint16_t glyph = 0;
  friend bool operator==(const PlacedItem&, const PlacedItem&) = default;
};

// Where a paragraph's lines go between the band edges `left` and `right`.
struct ParagraphFrame {
  float xl = 0;           // left text edge, after the clamped left indent
  float xr = 0;           // right text edge, after the clamped right indent
  float break_right = 0;  // the edge break tests use (xr unless the caller says)
  float first_start = 0;  // start of the first line
  float xc = 0;           // start of every other line
  bool list = false;      // bulleted or numbered
};

// Indents clamped so that they leave at least min(a quarter of the band,
// 72 pt) for text; the first line starts no further left than the page edge
// (a list paragraph: than its left edge) and no further left than `min_x`.
// Non-finite band edges and indents count as 0.
ParagraphFrame paragraph_frame(const udf_model::Paragraph& paragraph, float left, float right,
                               std::optional<float> min_x);

// The next tab stop after `pen` (measured from the left text edge): the
// first listed stop beyond it by more than 0.01, else 5 pt further; without
// stops, the next multiple of 72 pt.
struct TabTarget {
  float position = 0;  // from the left text edge
  std::uint8_t align = udf_model::TabStop::kLeft;
  friend bool operator==(const TabTarget&, const TabTarget&) = default;
};
TabTarget tab_stop_for(std::span<const udf_model::TabStop> stops, float pen);

// The trailing white space of a line: the offset after its last space or
// tab and the pen after it (absolute, with text at tab stops already aligned;
// the line's own alignment and justification still to come).
struct TrailingSpace {
  Offset offset = 0;
  float x = 0;
  friend bool operator==(const TrailingSpace&, const TrailingSpace&) = default;
};

struct LineDraft {
  std::span<const PlacedItem> items;
  float start = 0;  // the line's start x
  std::uint32_t gaps = 0;
  bool last = false;
  bool first = false;
  std::optional<TrailingSpace> trailing;
};

class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void emit(const LineDraft& line) = 0;
};

// Breaks the tokens into lines and hands each to `sink`. `placed` is scratch
// space, reused between calls.
void break_lines(std::span<const Token> tokens, std::span<const Item> items, const ParagraphFrame& frame,
                 std::span<const udf_model::TabStop> stops, std::uint8_t alignment, LineSink& sink,
                 std::vector<PlacedItem>& placed);

// The vertical metrics of a line: the paragraph's default entry raised by
// every placed item's style and object.
struct LineBox {
  float size = 0;
  float ascent = 0;
  float descent = 0;
  float line_gap = 0;
  float height = 0;  // whole points
};
LineBox measure_line(std::span<const PlacedItem> items, const StyleTable& styles, const StyleEntry& default_style,
                     float line_height_scale, float line_spacing);

// Rounds to a whole number, halves away from zero (2.5 to 3, -2.5 to -3).
float round_half_away(float v);

}  // namespace layout
