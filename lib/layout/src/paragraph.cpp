// One paragraph into a block: measure, frame, marker, break, place.
#include "layout/paragraph.h"

#include <algorithm>

#include "base/numeric.h"

namespace layout {

namespace {

// The marker ends this far before the first line's text.
constexpr float kMarkerSpace = 1.0f;

class BlockSink final : public LineSink {
 public:
  BlockSink(Block& block, const LineContext& context, float line_height_scale, float line_spacing)
      : block_(block), context_(context), scale_(line_height_scale), spacing_(line_spacing) {}

  void emit(const LineDraft& line) override {
    const LineBox box = measure_line(line.items, context_.styles, context_.default_style, scale_, spacing_);
    draw_line(DrawLists::of(block_), context_, line, box, block_.height);
    block_.height += box.height;
  }

 private:
  Block& block_;
  const LineContext& context_;
  float scale_;
  float spacing_;
};

}  // namespace

// Moves the whole marker right if it starts before band_left, then pushes the first line's text
// clear of it. A marker ending at 22 needs text from 23, so a first_start of 20 becomes 23 and one
// of 30 stays. Without band_left the marker is not moved.
void fit_list_marker(std::span<MarkerGlyph> marker, std::optional<float> band_left, ParagraphFrame& frame) {
  if (marker.empty()) return;
  if (band_left && marker.front().x < *band_left) {
    const float move = *band_left - marker.front().x;
    for (MarkerGlyph& g : marker) g.x += move;
  }
  float end = marker.front().x;
  for (const MarkerGlyph& g : marker) end = std::max(end, g.x + g.advance);
  end += kMarkerSpace;
  if (end > frame.first_start) frame.first_start = end;
}

void layout_paragraph_into(Block& block, const udf_model::Paragraph& paragraph, std::u32string_view text,
                           const FontResolver& resolver, float left, float right, const LayoutOptions& options,
                           Offset start_offset, std::string_view list_number, float min_x,
                           ParagraphScratch& scratch) {
  // The scratch may have served an earlier paragraph, whose styles must not mix with the table
  // that this paragraph's items refer to by index.
  scratch.styles.clear();
  build_items(paragraph.inlines, text, resolver, scratch.styles, options.space_extra, scratch.items, scratch.shapes);
  tokenize(scratch.items.items, scratch.tokens);
  const StyleEntry default_style = paragraph_default_style(paragraph.inlines, resolver, scratch.styles);
  // Added before any line is emitted, as the sink draws each line at the block's current height.
  block.height += base::finite_or(paragraph.space_above, 0.0f);

  ParagraphFrame frame = paragraph_frame(paragraph, left, right, min_x);
  std::vector<MarkerGlyph> marker;
  // The marker is fitted before the lines are broken, because it can move first_start and so leave
  // the first line less room.
  if (frame.list) {
    marker = list_marker_glyphs(paragraph, default_style, resolver, frame.xl, list_number);
    fit_list_marker(marker, base::finite_or(left, 0.0f), frame);
  }

  const LineContext context{scratch.items.objects, scratch.styles, default_style, frame.xr,
                            paragraph.alignment,   start_offset,    marker};
  BlockSink sink(block, context, options.line_height_scale, base::finite_or(paragraph.line_spacing, 0.0f));
  break_lines(scratch.tokens, scratch.items.items, frame, paragraph.tab_stops, paragraph.alignment, sink,
              scratch.placed);
  block.height += base::finite_or(paragraph.space_below, 0.0f);
}

void layout_paragraph_into(Block& block, const udf_model::Paragraph& paragraph, std::u32string_view text,
                           const FontResolver& resolver, float left, float right, const LayoutOptions& options,
                           Offset start_offset, std::string_view list_number, float min_x) {
  // These buffers last for one call; the overload that takes a scratch lets them be reused across
  // paragraphs.
  ParagraphScratch scratch;
  layout_paragraph_into(block, paragraph, text, resolver, left, right, options, start_offset, list_number, min_x,
                        scratch);
}

}  // namespace layout
