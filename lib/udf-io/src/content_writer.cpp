/*
 * Builds the text of content.xml for a document in one string, reserved up front from size
 * estimates. write_content_xml adds up the estimates and hands the string to a ContentWriter,
 * which appends the text first, then the page, the elements, the styles and the raw extras. Start
 * tags go through Tag, while end tags are appended by hand, so a method that calls close() needs a
 * matching end tag further down. The running end offset is carried from element to element, so
 * elements have to be written in document order.
 */
#include <algorithm>

#include "udf_io/write.h"
#include "udf_model/value_text.h"
#include "xml_out.h"

namespace udf_io::write {
namespace {

using detail::Tag;
using udf_model::Document;
using udf_model::Element;
using udf_model::Inline;
using udf_model::Offset;
using udf_model::Paragraph;

// Bytes of the UTF-8 form of the text.
std::size_t utf8_size(std::u32string_view text) {
  std::size_t size = 0;
  // Each comparison that holds adds a byte to the first one: U+0131 passes one and counts 2,
  // U+20AC passes two and counts 3, U+1F600 passes all three and counts 4.
  for (const char32_t c : text) size += 1 + (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
  return size;
}

std::size_t attrs_size(const udf_model::AttrMap& attrs) {
  std::size_t size = 0;
  // The 4 stands for the space, the equals sign and the two quotes. Escapes are not counted; a
  // value that needs them only makes the string grow later.
  for (const auto& [name, value] : attrs) size += name.size() + value.size() + 4;
  return size;
}

// A generous estimate of the markup, so that the text is built in one buffer.
std::size_t markup_size(const std::vector<Element>& elements) {
  std::size_t size = 0;
  for (const Element& e : elements) {
    if (const Paragraph* p = e.paragraph()) {
      size += 64 + attrs_size(p->attrs) + 24 * p->tab_stops.size();
      for (const Inline& in : p->inlines) {
        size += 64;
        // An inline that is not a run is taken to be an element, so the pointer is used without a
        // check.
        size += in.run() ? attrs_size(in.run()->attrs) + in.run()->style.family.size()
                         : attrs_size(in.element()->attrs) + in.element()->name.size();
      }
    } else if (const udf_model::Table* t = e.table()) {
      size += 64 + attrs_size(t->attrs);
      for (const udf_model::TableRow& row : t->rows) {
        size += 16 + attrs_size(row.attrs);
        for (const udf_model::TableCell& cell : row.cells)
          size += 20 + attrs_size(cell.attrs) + markup_size(cell.children);
      }
    } else if (const Element::Container* c = e.container()) {
      // The name counts twice, for the start tag and the end tag.
      size += 64 + 2 * c->name.size() + attrs_size(c->attrs) + markup_size(c->children);
    }
  }
  return size;
}

// The named styles, completed with the base styles unless the body's own
// style is among them.
std::vector<const udf_model::NamedStyle*> style_list(const Document& doc,
                                                     const std::vector<udf_model::NamedStyle>& base) {
  // The pointers refer into doc.styles and base, so both must outlive the list.
  std::vector<const udf_model::NamedStyle*> list;
  for (const auto& style : doc.styles) list.push_back(&style);
  const auto named = [&](std::string_view name) {
    return std::any_of(doc.styles.begin(), doc.styles.end(), [&](const auto& s) { return s.name == name; });
  };
  // With the resolver among the document's styles, nothing is added. Otherwise base styles follow,
  // except those whose name is taken: own styles {a} and base {a, b} give a, b, with the
  // document's own a.
  if (named(doc.resolver)) return list;
  for (const auto& style : base)
    if (!named(style.name)) list.push_back(&style);
  return list;
}

class ContentWriter {
 public:
  explicit ContentWriter(std::string& out) : out_(out) {}

  void write_document(const Document& doc) {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    {
      Tag tag(out_, "template");
      tag.text("format_id", doc.format_id);
      tag.close();
    }
    out_ += "\n<content>";
    detail::push_text(out_, doc.text);
    out_ += "</content>\n<properties>";
    write_page(doc.page);
    out_ += "</properties>\n";
    {
      Tag tag(out_, "elements");
      tag.text("resolver", doc.resolver);
      tag.close();
    }
    out_ += '\n';
    for (const Element& e : doc.elements) write_element(e);
    out_ += "</elements>\n<styles>";
    // Held in a local because style_list returns pointers into it; a temporary passed in the loop
    // header could be gone before the first style is written.
    const std::vector<udf_model::NamedStyle> base = Document::base_styles();
    for (const udf_model::NamedStyle* style : style_list(doc, base)) {
      Tag tag(out_, "style");
      tag.text("name", style->name);
      // A style without a resolver gets no attribute at all, which differs from one whose resolver
      // is an empty string.
      if (style->resolver) tag.text("resolver", *style->resolver);
      tag.kept(style->attrs);
      tag.close_empty();
    }
    out_ += "</styles>\n";
    for (const std::string& extra : doc.raw_extras) {
      detail::push_clean(out_, extra);
      out_ += '\n';
    }
    out_ += "</template>\n";
  }

 private:
  void write_page(const udf_model::PageFormat& page) {
    {
      Tag tag(out_, "pageFormat");
      tag.decimal("mediaSizeName", page.media_size);
      tag.number("leftMargin", page.left_margin);
      tag.number("rightMargin", page.right_margin);
      tag.number("topMargin", page.top_margin);
      tag.number("bottomMargin", page.bottom_margin);
      tag.decimal("paperOrientation", page.orientation);
      tag.number("headerFOffset", page.header_offset);
      tag.number("footerFOffset", page.footer_offset);
      tag.kept(page.attrs);
      tag.close_empty();
    }
    if (page.bg_image) {
      Tag tag(out_, "bgImage");
      tag.kept(*page.bg_image);
      tag.close_empty();
    }
  }

  // Tables and containers come back here for their children, so the call depth follows the nesting
  // of the document.
  void write_element(const Element& e) {
    if (const Paragraph* p = e.paragraph()) {
      write_paragraph(*p);
    } else if (const udf_model::Table* t = e.table()) {
      write_table(*t);
    } else if (const Element::Container* c = e.container()) {
      write_container(*c);
    }
  }

  // An element without offsets of its own takes one character at the
  // running end: a run-less paragraph's or a page break's newline.
  void made_up_span(Tag& tag) {
    // With end_ at 10 the element gets startOffset 10 and length 1, and end_ moves to 11, where a
    // second such element would start.
    tag.decimal("startOffset", end_);
    tag.decimal("length", 1);
    end_ = udf_model::offset_end(end_, 1);
  }

  void write_paragraph(const Paragraph& p) {
    {
      Tag tag(out_, "paragraph");
      // Zero, false and empty values are left out, so a plain paragraph carries no attributes but
      // the kept ones.
      if (p.alignment != 0) tag.decimal("Alignment", p.alignment);
      length(tag, "LeftIndent", p.left_indent);
      length(tag, "RightIndent", p.right_indent);
      length(tag, "FirstLineIndent", p.first_line_indent);
      length(tag, "SpaceAbove", p.space_above);
      length(tag, "SpaceBelow", p.space_below);
      length(tag, "LineSpacing", p.line_spacing);
      if (!p.tab_stops.empty()) tag.tab_set("TabSet", p.tab_stops);
      if (p.bulleted) tag.flag("Bulleted");
      if (p.numbered) tag.flag("Numbered");
      if (p.page_break_before) tag.flag("PageBreakBefore");
      length(tag, "Hanging", p.hanging);
      tag.kept(p.attrs);
      tag.close();
    }
    if (p.inlines.empty()) {
      Tag tag(out_, "content");
      made_up_span(tag);
      tag.close_empty();
    }
    for (const Inline& in : p.inlines) write_inline(in);
    out_ += "</paragraph>\n";
  }

  // Lengths whose thousandths round to zero are left out.
  static void length(Tag& tag, std::string_view name, float value) {
    // The test is on the rounded value, not the float: 0.0004 is left out, 0.002 is written.
    if (udf_model::thousandths(value) != 0) tag.number(name, value);
  }

  void write_inline(const Inline& in) {
    if (const Inline::Run* r = in.run()) {
      // Static, so the default style is built once, on the first run written, and not again for
      // each run.
      static const udf_model::CharStyle kDefault = udf_model::CharStyle::default_style();
      const udf_model::CharStyle& s = r->style;
      Tag tag(out_, "content");
      tag.decimal("startOffset", r->start);
      tag.decimal("length", r->length);
      if (s.family != kDefault.family) tag.text("family", s.family);
      // Compared in thousandths, so a difference too small to show in them does not produce an
      // attribute. The flags below are written whenever set, without a look at the default.
      if (udf_model::thousandths(s.size) != udf_model::thousandths(kDefault.size)) tag.number("size", s.size);
      if (s.bold) tag.flag("bold");
      if (s.italic) tag.flag("italic");
      if (s.underline) tag.flag("underline");
      if (s.strikethrough) tag.flag("strikethrough");
      if (s.superscript) tag.flag("superscript");
      if (s.subscript) tag.flag("subscript");
      if (s.foreground != kDefault.foreground) tag.colour("foreground", s.foreground);
      if (s.background != kDefault.background) tag.colour("background", s.background);
      tag.kept(r->attrs);
      tag.close_empty();
    } else {
      const Inline::Element& el = *in.element();
      Tag tag(out_, el.name);
      tag.decimal("startOffset", el.start);
      tag.decimal("length", el.length);
      tag.kept(el.attrs);
      tag.close_empty();
    }
    // A maximum, not an assignment, since an inline may end before an earlier one: with end_ at
    // 20, an inline ending at 15 leaves it at 20.
    end_ = std::max(end_, in.end());
  }

  void write_table(const udf_model::Table& t) {
    {
      Tag tag(out_, "table");
      // Taken from the table's own field; the cells in the rows are not counted to get it.
      tag.decimal("columnCount", t.column_count);
      tag.kept(t.attrs);
      tag.close();
    }
    out_ += '\n';
    for (const udf_model::TableRow& row : t.rows) {
      {
        Tag tag(out_, "row");
        tag.kept(row.attrs);
        tag.close();
      }
      out_ += '\n';
      for (const udf_model::TableCell& cell : row.cells) {
        {
          Tag tag(out_, "cell");
          tag.kept(cell.attrs);
          tag.close();
        }
        out_ += '\n';
        // Inlines inside cells move end_ too, so a paragraph after the table continues from the
        // text of its cells.
        for (const Element& child : cell.children) write_element(child);
        out_ += "</cell>\n";
      }
      out_ += "</row>\n";
    }
    out_ += "</table>\n";
  }

  void write_container(const Element::Container& c) {
    if (c.name == Element::Container::kPageBreak) {
      // Only its place in the text matters; what it carried is not kept.
      Tag tag(out_, c.name);
      made_up_span(tag);
      tag.close_empty();
      out_ += '\n';
      return;
    }
    Tag tag(out_, c.name);
    tag.kept(c.attrs);
    // close_empty() already ends the element, so this path must return before the end tag below is
    // appended.
    if (c.children.empty()) {
      tag.close_empty();
      out_ += '\n';
      return;
    }
    tag.close();
    out_ += '\n';
    for (const Element& child : c.children) write_element(child);
    out_ += "</";
    out_ += c.name;
    out_ += ">\n";
  }

  std::string& out_;
  // The largest end of every inline written so far, in document order.
  Offset end_ = 0;
};

}  // namespace

std::string write_content_xml(const Document& doc) {
  std::string out;
  std::size_t extras = 0;
  for (const std::string& extra : doc.raw_extras) extras += extra.size() + 1;
  std::size_t styles = 0;
  // Only the document's own styles are counted, not base styles that may be added; too low a total
  // costs a reallocation, not correctness.
  for (const auto& style : doc.styles) styles += 64 + style.name.size() + attrs_size(style.attrs);
  out.reserve(1024 + utf8_size(doc.text) + markup_size(doc.elements) + attrs_size(doc.page.attrs) +
              (doc.page.bg_image ? attrs_size(*doc.page.bg_image) : 0) + extras + styles);
  ContentWriter(out).write_document(doc);
  return out;
}

}  // namespace udf_io::write
