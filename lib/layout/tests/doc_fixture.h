// Documents built in code for the document-pass tests, and readers of the
// pages they lay out to. The fixture face "Times New Roman" draws every
// printable ASCII character 500 units wide (5 pt at size 10), the space 250,
// with ascender 800 and descender -200: a size-10 line is 10 pt high with
// its baseline 8 pt below its top.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "layout/document.h"
#include "layout/page.h"
#include "test_fonts.h"
#include "udf_model/document.h"

namespace doc_test {

using udf_model::Element;
using udf_model::Paragraph;

const layout_test::TestResolver& fixture_resolver();

class DocBuilder {
 public:
  // A document without named styles on the default A4 page.
  DocBuilder();

  // A paragraph of `text` and its newline in one size-`size` run, appended
  // to the document text; not yet part of any element list.
  Paragraph make_paragraph(std::string_view text, float size = 10.0f);
  // A paragraph without inlines: its newline only.
  Paragraph make_empty_paragraph();

  Paragraph& paragraph(std::string_view text, float size = 10.0f);
  Paragraph& empty_paragraph();
  void page_break();
  // A container with one paragraph per text.
  Element::Container& region(std::string_view name, const std::vector<std::string>& paragraphs);
  // `lines` paragraphs of one short word each ("L0", "L1", ...).
  void lines(std::size_t count);

  udf_model::Document& doc() { return doc_; }
  Element& push(Element element);

 private:
  udf_model::Document doc_;
};

layout::LayoutResult lay(const udf_model::Document& doc, layout::LayoutOptions options = {});

// The characters a run's glyphs show, read back through the fixture face.
std::string run_text(const layout::GlyphRun& run);
// The document characters of the glyphs that carry offsets, in page order.
std::string body_text(const layout::Page& page, const udf_model::Document& doc);
// Every glyph run's text on the page, by run order.
std::vector<std::string> run_texts(const layout::Page& page);
// Whether any glyph of the page shows `text` as one run.
bool has_run(const layout::Page& page, std::string_view text);

}  // namespace doc_test
