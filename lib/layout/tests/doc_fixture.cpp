/*
 * Builds documents in memory, lays them out with a fixed test font and turns the resulting pages
 * back into text. The builder appends a paragraph's characters to the document text as soon as the
 * paragraph is made, so the order of calls decides the offsets, even for paragraphs pushed later
 * or placed in a container. The readers recover text in two ways: from glyph ids through the font,
 * or from glyph offsets through the document.
 */
#include "doc_fixture.h"

#include <map>

#include "base/utf8.h"

namespace doc_test {

namespace {

const font::Font& fixture_face() { return fixture_resolver().resolve("Times New Roman", false, false); }

}  // namespace

// Built on first use and kept for the whole run, so layout and run_text work with the same face
// and glyph ids agree.
const layout_test::TestResolver& fixture_resolver() {
  static const layout_test::TestResolver r = [] {
    layout_test::TestResolver out;
    auto spec = layout_test::ascii_face(500, 250);
    spec.chars.push_back({U'\u2022', 350});
    out.add("Times New Roman", false, false, layout_test::make_face(spec));
    return out;
  }();
  return r;
}

DocBuilder::DocBuilder() { doc_.format_id = "1.8"; }

Paragraph DocBuilder::make_paragraph(std::string_view text, float size) {
  Paragraph p;
  udf_model::Inline::Run run;
  run.style.size = size;
  // Start and length count decoded characters, not bytes, and the run includes the newline. In a
  // new document "ab" gives start 0 and length 3, and the next paragraph starts at 3.
  run.start = doc_.text.size();
  doc_.text += base::decode_utf8(text);
  doc_.text += U'\n';
  run.length = doc_.text.size() - run.start;
  p.inlines.push_back(udf_model::Inline{std::move(run)});
  return p;
}

// The newline still takes up one offset, although no run covers it.
Paragraph DocBuilder::make_empty_paragraph() {
  doc_.text += U'\n';
  return Paragraph{};
}

Element& DocBuilder::push(Element element) {
  doc_.elements.push_back(std::move(element));
  return doc_.elements.back();
}

Paragraph& DocBuilder::paragraph(std::string_view text, float size) {
  return *push(Element{make_paragraph(text, size)}).paragraph();
}

Paragraph& DocBuilder::empty_paragraph() { return *push(Element{make_empty_paragraph()}).paragraph(); }

// A page break also uses one character of the text, which shifts the offsets after it by one.
void DocBuilder::page_break() {
  doc_.text += U'\n';
  Element::Container c;
  c.name = std::string(Element::Container::kPageBreak);
  push(Element{std::move(c)});
}

Element::Container& DocBuilder::region(std::string_view name, const std::vector<std::string>& paragraphs) {
  Element::Container c;
  c.name = std::string(name);
  for (const std::string& text : paragraphs) c.children.push_back(Element{make_paragraph(text)});
  return *push(Element{std::move(c)}).container();
}

void DocBuilder::lines(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) paragraph("L" + std::to_string(i));
}

layout::LayoutResult lay(const udf_model::Document& doc, layout::LayoutOptions options) {
  return layout::layout_document_with(doc, fixture_resolver(), options);
}

std::string run_text(const layout::GlyphRun& run) {
  // Maps glyph ids back to characters. If two characters shared a glyph, the one entered last
  // would win.
  static const std::map<std::uint16_t, char32_t> chars = [] {
    std::map<std::uint16_t, char32_t> out;
    for (char32_t c : {U'\t', U' ', U'\u2022'}) out[*fixture_face().glyph_for_char(c)] = c;
    for (char32_t c = 0x21; c < 0x7F; ++c) out[*fixture_face().glyph_for_char(c)] = c;
    return out;
  }();
  std::string out;
  for (const layout::Glyph& g : run.glyphs) {
    const auto it = chars.find(g.glyph);
    // An unmapped glyph reads as a question mark, just like a real one.
    base::append_utf8(out, it == chars.end() ? U'?' : it->second);
  }
  return out;
}

std::string body_text(const layout::Page& page, const udf_model::Document& doc) {
  std::string out;
  for (const layout::GlyphRun& run : page.runs) {
    for (const layout::Glyph& g : run.glyphs) {
      // Glyphs without an offset are skipped, so text added by the layout does not appear. The
      // offsets only make sense with the document that was laid out.
      if (g.offset != layout::kNoOffset && g.offset < doc.text.size()) base::append_utf8(out, doc.text[g.offset]);
    }
  }
  return out;
}

std::vector<std::string> run_texts(const layout::Page& page) {
  std::vector<std::string> out;
  for (const layout::GlyphRun& run : page.runs) out.push_back(run_text(run));
  return out;
}

// The text must equal a whole run; a part of a run, or text split over two, is not found.
bool has_run(const layout::Page& page, std::string_view text) {
  for (const layout::GlyphRun& run : page.runs) {
    if (run_text(run) == text) return true;
  }
  return false;
}

}  // namespace doc_test
