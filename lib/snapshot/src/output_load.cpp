/*
 * Takes UDF bytes to a laid-out document: parse, collect the families, load their fonts, lay out.
 * Each step needs the result of the one before, and a parse error ends the work before any font is
 * loaded.
 */
#include "layout/document.h"
#include "snapshot/output_load.h"
#include "udf_io/read.h"

namespace snapshot {

base::Result<OutputLoad> load_and_layout(std::span<const std::uint8_t> bytes, const fontset::FontSet& system_set) {
  auto parsed = udf_io::parse_udf(bytes);
  if (!parsed) return base::Err{"UDF parse: " + parsed.error().debug()};
  OutputLoad out{std::move(parsed).value(), fontset::FontSet(), layout::LayoutResult()};
  const std::vector<std::string> families = document_font_families(out.document);
  out.fonts = fontset::FontSet::load_families(families, system_set);
  out.layout = layout::layout_document_with(out.document, out.fonts, output_layout_options());
  return out;
}

}  // namespace snapshot
