// Laying one paragraph into a block between a left and a right x: measure,
// break into lines, and place each line's glyph runs, rules, pictures,
// borders, caret stops and line marks. The block's height is the y cursor;
// the paragraph adds its space above, its lines and its space below.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "layout/font_resolver.h"
#include "layout/items.h"
#include "layout/line_breaking.h"
#include "layout/lists.h"
#include "layout/options.h"
#include "layout/pager.h"
#include "layout/style.h"
#include "udf_model/document.h"

namespace layout {

// The lists a placed line writes to: a block's, or a page's.
struct DrawLists {
  std::vector<GlyphRun>& runs;
  std::vector<Rule>& rules;
  std::vector<ImageBox>& images;
  std::vector<BorderBox>& borders;
  std::vector<CaretStop>& caret_stops;
  std::vector<LineMark>& line_marks;

  static DrawLists of(Block& b) { return {b.runs, b.rules, b.images, b.borders, b.caret_stops, b.line_marks}; }
  static DrawLists of(Page& p) { return {p.runs, p.rules, p.images, p.borders, p.caret_stops, p.line_marks}; }
};

// How a line was aligned: every item moved right by `shift`, plus
// `gap_extra` for each justifiable gap before it.
struct LineAlignment {
  float shift = 0;
  float gap_extra = 0;
  friend bool operator==(const LineAlignment&, const LineAlignment&) = default;
};

// Aligns one line between `line_start` and `right` and writes its glyph runs
// (one per stretch of text items in one style), underlines and
// strike-throughs, pictures and barcodes with their borders, and its line
// mark. Justified lines other than the last spread the slack over their
// gaps. Gives the alignment applied.
LineAlignment place_line(DrawLists out, std::span<const ObjectEntry> objects, std::span<const PlacedItem> items,
                 const StyleTable& styles, float line_start, float right, std::uint8_t alignment, std::uint32_t gaps,
                 bool last, float top, float ascent);

// Everything a finished line draws at `top`: the empty line's caret stop,
// the placed line, the trailing white space's caret stop and, on the first
// line, the list marker. `empty_offset` is what an empty line's caret stop
// reports.
struct LineContext {
  std::span<const ObjectEntry> objects;
  const StyleTable& styles;
  const StyleEntry& default_style;
  float right = 0;  // the alignment edge
  std::uint8_t alignment = 0;
  Offset empty_offset = 0;
  std::span<const MarkerGlyph> marker;
};
void draw_line(DrawLists out, const LineContext& context, const LineDraft& line, const LineBox& box, float top);

// Fits a list marker to the frame: when `band_left` is given, a marker that
// starts left of it moves right onto it; then the first line starts after
// the marker's end (plus 1 pt) when it would start earlier.
void fit_list_marker(std::span<MarkerGlyph> marker, std::optional<float> band_left, ParagraphFrame& frame);

// Buffers of one paragraph's layout, reusable from paragraph to paragraph so
// that laying out a document allocates little per paragraph.
struct ParagraphScratch {
  StyleTable styles;
  ParagraphItems items;
  std::vector<Token> tokens;
  std::vector<PlacedItem> placed;
  // Shaping remembered over a whole pass, when its owner sets one (see
  // ShapeMemo for when that is safe).
  ShapeMemo* shapes = nullptr;
};

// Lays `paragraph` into `block` between `left` and `right`. `start_offset` is
// what an empty line's caret stop reports; `list_number` is the marker text
// of a numbered paragraph; the first line starts no further left than
// `min_x`.
void layout_paragraph_into(Block& block, const udf_model::Paragraph& paragraph, std::u32string_view text,
                           const FontResolver& resolver, float left, float right, const LayoutOptions& options,
                           Offset start_offset, std::string_view list_number, float min_x,
                           ParagraphScratch& scratch);
void layout_paragraph_into(Block& block, const udf_model::Paragraph& paragraph, std::u32string_view text,
                           const FontResolver& resolver, float left, float right, const LayoutOptions& options,
                           Offset start_offset, std::string_view list_number, float min_x);

}  // namespace layout
