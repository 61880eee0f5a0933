// The body walk: every w:p of a part, wherever it is wrapped (content
// controls, w:body itself), in document order.
#include "docx_import/paragraph.h"
#include "docx_import/table.h"

namespace docx_import {

// Changes only the two facing edges: the later paragraph's own flag decides its space above, the
// earlier one's flag its space below, so one side may keep its space.
void apply_contextual_spacing(udf_model::Paragraph& previous, bool previous_contextual,
                              const std::optional<std::string>& previous_style, udf_model::Paragraph& next,
                              bool next_contextual, const std::optional<std::string>& next_style) {
  if (previous_style != next_style) return;
  if (next_contextual) next.space_above = 0;
  if (previous_contextual) previous.space_below = 0;
}

base::Result<std::vector<udf_model::Element>> convert_body(std::string_view xml, ConvertContext& ctx) {
  PartReader reader(xml);
  std::vector<udf_model::Element> blocks;
  // The previous block, when it is a paragraph: its place, style and flag.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // An index rather than a pointer, because push_back may move the blocks to new storage.
  std::size_t previous = kNone;
  std::optional<std::string> previous_style;
  bool previous_contextual = false;

  for (;;) {
    const xml::Event e = TRY(reader.next());
    if (e.kind == xml::EventKind::end_of_input) break;
    // Wrapper start tags are simply passed over, so paragraphs inside them are found at any depth.
    // A self-closing w:p or w:tbl is no start tag and gives no block.
    if (e.kind != xml::EventKind::start_tag) continue;
    if (is(e, "tbl")) {
      // convert_block reads through the table's own end tag, so cell paragraphs never reach this
      // loop.
      udf_model::Element table = TRY(convert_block(reader, ctx));
      TRY(ctx.add_block());
      ++ctx.tables;
      blocks.push_back(std::move(table));
      // A table breaks the adjacency: in paragraph, table, paragraph of one style, neither
      // paragraph loses its spacing.
      previous = kNone;
    } else if (is(e, "p")) {
      ConvertedParagraph converted = TRY(convert_paragraph(reader, ctx));
      TRY(ctx.add_block());
      ++ctx.paragraphs;
      if (previous != kNone) {
        apply_contextual_spacing(*blocks[previous].paragraph(), previous_contextual, previous_style,
                                 converted.paragraph, converted.contextual, converted.style_id);
      }
      previous = blocks.size();
      previous_style = std::move(converted.style_id);
      previous_contextual = converted.contextual;
      blocks.push_back({std::move(converted.paragraph)});
    }
  }
  return blocks;
}

}  // namespace docx_import
