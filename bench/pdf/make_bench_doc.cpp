// Writes a generated document of about N pages for the whole-export
// timings: as a UDF file, and optionally the same text, runs, lists and
// tables as an HTML file that an office suite turns into DOCX once.
//
//   make_bench_doc PAGES OUT.udf [OUT.html]
//
// The document has no pictures, backgrounds, headers or page breaks, so
// that both forms hold the same content.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "platform/atomic_write.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using udf_model::Element;

// Writes text as HTML element content. Quotes pass through unchanged, so the result does not suit
// an attribute value.
void append_escaped(std::string& out, std::u32string_view text) {
  for (const char32_t c : text) {
    switch (c) {
      case U'&': out += "&amp;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      // Dropped because append_paragraph already puts each paragraph in its own p element.
      case U'\n': break;
      case U'\t': out += "&#9;"; break;
      default: base::append_utf8(out, c);
    }
  }
}

void append_hex_colour(std::string& out, std::uint32_t rgb) {
  // Eight bytes hold the hash sign, six digits and the terminating null. The mask keeps the number
  // to six digits: 0xFF0A0B0C comes out as #0A0B0C.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFFu);
  out += text;
}

void append_paragraph(std::string& out, const udf_model::Paragraph& p, const std::u32string& text) {
  static constexpr std::string_view kAlign[] = {"left", "center", "right", "justify"};
  out += "<p style=\"margin:0;text-align:";
  // An alignment of 4 or more has no entry in the table and falls back to left.
  out += kAlign[p.alignment < 4 ? p.alignment : 0];
  out += ";margin-left:" + std::to_string(p.left_indent) + "pt\">";
  for (const udf_model::Inline& item : p.inlines) {
    const auto* run = item.run();
    if (run == nullptr) continue;
    const udf_model::CharStyle& s = run->style;
    out += "<span style=\"font-family:'" + s.family + "';font-size:" + std::to_string(s.size) + "pt;color:";
    append_hex_colour(out, s.foreground.rgb());
    if (s.bold) out += ";font-weight:bold";
    if (s.italic) out += ";font-style:italic";
    if (s.underline) out += ";text-decoration:underline";
    out += "\">";
    // Both values are clamped because substr throws when the start lies past the end. In a text of
    // 10 characters, a run at 8 with length 5 gives start 8 and length 2; a run at 12 gives start
    // 10 and length 0, an empty span.
    const std::size_t start = std::min<std::size_t>(run->start, text.size());
    const std::size_t length = std::min<std::size_t>(run->length, text.size() - start);
    append_escaped(out, std::u32string_view(text).substr(start, length));
    out += "</span>";
  }
  out += "</p>\n";
}

// Run offsets count from the start of the whole document's text, so the same text is handed down
// unchanged when a table cell's children are written by recursion.
void append_elements(std::string& out, const std::vector<Element>& elements, const std::u32string& text) {
  // The list tag open at this level. Each recursive call has its own, so a list inside a cell is
  // closed before the cell ends and does not join one outside.
  std::string_view open_list;
  for (const Element& element : elements) {
    const auto* p = element.paragraph();
    const std::string_view list = p && p->bulleted ? "ul" : p && p->numbered ? "ol" : "";
    // Neighbouring paragraphs of one kind share a list; a change of kind closes the old one first.
    // Two bulleted paragraphs, a numbered one and a plain one give a ul with two items, an ol with
    // one, then a bare paragraph. A table counts as no list, so it also closes an open one.
    if (list != open_list) {
      if (!open_list.empty()) out += "</" + std::string(open_list) + ">\n";
      if (!list.empty()) out += "<" + std::string(list) + ">\n";
      open_list = list;
    }
    if (p) {
      if (!list.empty()) out += "<li>";
      append_paragraph(out, *p, text);
    } else if (const auto* table = element.table()) {
      out += "<table border=\"1\" cellspacing=\"0\" style=\"border-collapse:collapse;width:100%\">\n";
      for (const udf_model::TableRow& row : table->rows) {
        out += "<tr>";
        for (const udf_model::TableCell& cell : row.cells) {
          out += "<td";
          // The span is copied as stored. Without the attribute no colspan is written, which HTML
          // reads as one column.
          if (const auto span = cell.attrs.find(std::string_view("cellSpan")); span != cell.attrs.end()) {
            out += " colspan=\"" + span->second + "\"";
          }
          out += ">";
          append_elements(out, cell.children, text);
          out += "</td>";
        }
        out += "</tr>\n";
      }
      out += "</table>\n";
    }
  }
  // A list that runs to the last element meets no change of kind in the loop, so it is closed
  // here.
  if (!open_list.empty()) out += "</" + std::string(open_list) + ">\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s PAGES OUT.udf [OUT.html]\n", argv[0]);
    return 2;
  }
  udf_model::testing::GeneratorOptions options;
  // Takes about 3400 characters to a page, so 300 pages ask for 1020000. The real page count
  // depends on the layout.
  options.body_chars = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10)) * 3400;
  options.header_footer = false;
  options.images = false;
  options.page_breaks = false;
  options.astral = false;
  options.court_properties = false;
  options.page_setup = false;
  const udf_model::Document doc = udf_model::testing::generate_document(options);

  const auto bytes = udf_io::write::write_udf(doc);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
    return 1;
  }
  // The UDF file is written first, so it stays in place if writing the HTML fails afterwards.
  if (auto written = tavrin_app::write_atomic(argv[2], *bytes); !written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    return 1;
  }
  if (argc == 4) {
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n";
    append_elements(html, doc.elements, doc.text);
    html += "</body></html>\n";
    if (auto written = tavrin_app::write_atomic(argv[3], html); !written) {
      std::fprintf(stderr, "%s\n", written.error().c_str());
      return 1;
    }
  }
  return 0;
}
