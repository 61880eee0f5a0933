/*
 * Reads and writes an inline's span through whichever variant alternative it holds, so callers
 * need not ask whether a child is a run or an element. A new document takes its styles from
 * `base_styles`, whose second entry is the one its default resolver names.
 */
#include "udf_model/document.h"

namespace udf_model {

Offset Inline::start() const {
  if (const Run* r = run()) return r->start;
  // The variant has just two alternatives, so an inline that is not a run holds an element.
  return element()->start;
}

Offset Inline::length() const {
  if (const Run* r = run()) return r->length;
  return element()->length;
}

void Inline::set_span(Offset start, Offset length) {
  if (Run* r = run()) {
    r->start = start;
    r->length = length;
  } else if (Element* e = element()) {
    e->start = start;
    e->length = length;
  }
}

bool Element::is_container(std::string_view name) const {
  const Container* c = container();
  return c != nullptr && c->name == name;
}

std::vector<NamedStyle> Document::base_styles() {
  std::vector<NamedStyle> styles(2);
  styles[0].name = "default";
  styles[1].name = std::string(kBaseResolver);
  // The size is the integer text "12", as the writer spells whole numbers.
  styles[1].attrs = {{"family", "Times New Roman"}, {"size", "12"}};
  return styles;
}

Document Document::blank() {
  Document doc;
  doc.format_id = std::string(kCurrentFormatId);
  doc.elements.push_back(Element{Paragraph{}});
  doc.styles = base_styles();
  return doc;
}

}  // namespace udf_model
