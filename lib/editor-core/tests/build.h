// Small documents built in code for the tests: text is laid out in the
// order the builder is called, so offsets follow the text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "udf_model/document.h"

namespace editor_core_test {

using udf_model::Element;
using udf_model::Inline;
using udf_model::Offset;
using udf_model::Paragraph;

inline Inline run_at(Offset start, Offset length, udf_model::CharStyle style = {}) {
  Inline::Run r;
  r.style = std::move(style);
  r.start = start;
  r.length = length;
  return Inline{std::move(r)};
}

inline Inline object_at(std::string name, Offset start, Offset length = 1) {
  Inline::Element e;
  e.name = std::move(name);
  e.start = start;
  e.length = length;
  return Inline{std::move(e)};
}

inline Element paragraph_of(std::vector<Inline> inlines) {
  Paragraph p;
  p.inlines = std::move(inlines);
  return Element{std::move(p)};
}

inline Element container(std::string name, std::vector<Element> children = {}) {
  Element::Container c;
  c.name = std::move(name);
  c.children = std::move(children);
  return Element{std::move(c)};
}

inline Element table_of(std::vector<std::vector<std::vector<Element>>> rows) {
  udf_model::Table t;
  for (auto& cells : rows) {
    udf_model::TableRow row;
    for (auto& children : cells) {
      udf_model::TableCell cell;
      cell.children = std::move(children);
      row.cells.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  t.column_count = t.rows.empty() ? 0 : static_cast<std::uint16_t>(t.rows[0].cells.size());
  return Element{std::move(t)};
}

// Appends text and answers paragraphs whose runs cover it.
class Text {
 public:
  explicit Text(udf_model::Document& doc) : doc_(doc) {}
  // One run per piece, each covering its piece.
  Element para(std::initializer_list<std::u32string_view> pieces) {
    std::vector<Inline> inlines;
    for (const auto piece : pieces) {
      inlines.push_back(run_at(doc_.text.size(), piece.size()));
      doc_.text.append(piece);
    }
    return paragraph_of(std::move(inlines));
  }
  // A paragraph without runs and its newline.
  Element empty() {
    doc_.text.push_back(U'\n');
    return Element{Paragraph{}};
  }
  Element page_break() {
    doc_.text.push_back(U'\n');
    return container("page-break");
  }

 private:
  udf_model::Document& doc_;
};

// A document with no elements and no text, the base styles.
inline udf_model::Document bare() {
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  return doc;
}

}  // namespace editor_core_test
