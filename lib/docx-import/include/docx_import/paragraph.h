// Paragraphs, runs and pictures: the converters that turn one w:p into a
// UDF paragraph whose text is appended to the conversion's text, and the
// property readers that the style sheet shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "docx_import/context.h"
#include "docx_import/xml.h"
#include "udf_model/document.h"

namespace docx_import {

// Updates `props` from one child of a w:pPr (jc, ind, spacing,
// contextualSpacing); any other tag leaves it unchanged.
void read_paragraph_props(const xml::Event& tag, std::string_view local, ParaProps& props);
// Updates `props` from one child of a w:rPr (b, i, u, strike, sz, color,
// rFonts, highlight, vertAlign); any other tag leaves it unchanged.
void read_run_props(const xml::Event& tag, std::string_view local, RunProps& props);

// `style` with every field `props` sets.
void apply_run_props(const RunProps& props, udf_model::CharStyle& style);

struct ConvertedParagraph {
  udf_model::Paragraph paragraph;
  std::optional<std::string> style_id;  // w:pStyle
  bool contextual = false;              // asks for contextual spacing
};

// Reads from just after a w:p start tag up to and including its own end
// tag. Errors (the reader's, or a cap passed) abort the conversion.
base::Result<ConvertedParagraph> convert_paragraph(PartReader& reader, ConvertContext& ctx);

// Reads from just after a w:r start tag up to and including its own end
// tag, appending text to the context and inlines to `inlines`. Text runs
// carry `link` as their `urlLinkData`.
base::Status<> convert_run(PartReader& reader, ConvertContext& ctx, std::vector<udf_model::Inline>& inlines,
                           const std::optional<std::string>& link, const RunProps& base);

// The blocks of one WordprocessingML part (the body of word/document.xml),
// in document order, with contextual spacing applied between paragraphs of
// one style; tables through convert_block (docx_import/table.h).
base::Result<std::vector<udf_model::Element>> convert_body(std::string_view xml, ConvertContext& ctx);

// Between two consecutive paragraphs of one style (two absent ids count as
// one style): the later loses its space above when it asks for contextual
// spacing, the earlier its space below when it does.
void apply_contextual_spacing(udf_model::Paragraph& previous, bool previous_contextual,
                              const std::optional<std::string>& previous_style, udf_model::Paragraph& next,
                              bool next_contextual, const std::optional<std::string>& next_style);

// A length for a UDF attribute: within 0.005 of a whole number it is that
// number without a decimal point ("1440"), else it has exactly two decimals
// ("1440.50"). Never goes through an integer type, so any finite value is
// written in full; non-finite values give "0".
std::string format_pt(float value);

}  // namespace docx_import
