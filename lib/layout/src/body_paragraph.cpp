// Top-level paragraphs go straight onto pages: each line asks the pager for
// room, so a page break can fall between any two lines.
#include <cmath>

#include "base/numeric.h"
#include "document_steps.h"

namespace layout {

namespace {

// Draws each line as break_lines hands it over, keeping pager_.y at the bottom of the last line
// drawn. It holds references, so the pager and the line context must outlive it.
class PageSink final : public LineSink {
 public:
  PageSink(Pager& pager, const LineContext& context, float line_height_scale, float line_spacing, float space_above)
      : pager_(pager), context_(context), scale_(line_height_scale), spacing_(line_spacing), above_(space_above) {}

  void emit(const LineDraft& line) override {
    const LineBox box = measure_line(line.items, context_.styles, context_.default_style, scale_, spacing_);
    const float s = line.first ? above_ : 0.0f;
    // Room is asked for before y is read or the page is drawn on, since a break may change both.
    // With 6 above and a height of 14 it asks for 20; if y stays at 100, the line is drawn at 106
    // and y ends at 120.
    pager_.ensure(s + box.height);
    pager_.y += s;
    draw_line(DrawLists::of(pager_.page), context_, line, box, pager_.y);
    pager_.y += box.height;
  }

 private:
  Pager& pager_;
  const LineContext& context_;
  float scale_;
  float spacing_;
  float above_;
};

}  // namespace

void layout_body_paragraph(Pager& pager, const BodyContext& context, const udf_model::Paragraph& paragraph,
                           Offset start_offset, std::string_view marker_text) {
  if (paragraph.page_break_before) pager.break_now();

  ParagraphScratch& scratch = context.scratch;
  // The scratch buffers are shared between paragraphs, so the styles start empty here.
  scratch.styles.clear();
  build_items(paragraph.inlines, context.text, context.resolver, scratch.styles, context.options.space_extra,
              scratch.items, scratch.shapes);
  tokenize(scratch.items.items, scratch.tokens);
  const StyleEntry default_style = paragraph_default_style(paragraph.inlines, context.resolver, scratch.styles);

  const PageGeometry& page = context.page;
  ParagraphFrame frame = paragraph_frame(paragraph, page.left, page.band_right, std::nullopt);
  std::vector<MarkerGlyph> marker;
  if (frame.list) {
    marker = list_marker_glyphs(paragraph, default_style, context.resolver, frame.xl, marker_text);
    fit_list_marker(marker, std::nullopt, frame);
  }
  // Lines break against the whole content width rounded up, less the
  // paragraph's own right indent, while they align against the clamped edge.
  const float right_indent = base::finite_or(paragraph.right_indent, 0.0f);
  // With left 50, content width 400.3 and indent 20, lines break at 50 + 401 - 20 = 431. An indent
  // that would leave no width is overruled by the second bound, one unit right of frame.xl.
  frame.break_right = std::max(page.left + std::ceil(page.content_width) - right_indent, frame.xl + 1.0f);

  const LineContext line_context{scratch.items.objects, scratch.styles, default_style, frame.xr,
                                 paragraph.alignment,   start_offset,    marker};
  PageSink sink(pager, line_context, context.options.line_height_scale,
                base::finite_or(paragraph.line_spacing, 0.0f), base::finite_or(paragraph.space_above, 0.0f));
  // Lines reach the page during this call, through sink.emit, so pager.y already lies below the
  // last line when it returns.
  break_lines(scratch.tokens, scratch.items.items, frame, paragraph.tab_stops, paragraph.alignment, sink,
              scratch.placed);
  // Only moves y, without asking for room, so this space alone never starts a page.
  pager.y += base::finite_or(paragraph.space_below, 0.0f);
}

}  // namespace layout
