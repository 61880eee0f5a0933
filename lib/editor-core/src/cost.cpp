/*
 * Adds up the size of an element tree's attributes, plus a fixed charge per inline, and separately
 * the UTF-8 length of a text. walk and element call each other to descend through table cells and
 * containers, and their sums go through add_sat so that a huge tree cannot wrap round to a small
 * cost.
 */
#include <string_view>

#include "editor_core/editor.h"

namespace editor_core::snapshot_cost {

using udf_model::Element;

std::size_t raw_cost(const udf_model::AttrMap& attrs) {
  std::size_t total = 0;
  for (const auto& [key, value] : attrs) total = add_sat(total, add_sat(key.size(), value.size()));
  return total;
}

std::size_t element(const Element& e) {
  std::size_t total = 0;
  if (const auto* p = e.paragraph()) {
    total = raw_cost(p->attrs);
    for (const auto& in : p->inlines) {
      // An inline that is not a run counts by its own attributes alone.
      const udf_model::AttrMap& attrs = in.is_run() ? in.run()->attrs : in.element()->attrs;
      total = add_sat(total, add_sat(64, raw_cost(attrs)));
    }
  } else if (const auto* t = e.table()) {
    total = raw_cost(t->attrs);
    for (const auto& row : t->rows) {
      total = add_sat(total, raw_cost(row.attrs));
      for (const auto& cell : row.cells) total = add_sat(total, add_sat(raw_cost(cell.attrs), walk(cell.children)));
    }
  } else if (const auto* c = e.container()) {
    total = add_sat(raw_cost(c->attrs), walk(c->children));
  }
  return total;
}

std::size_t walk(const std::vector<Element>& elements) {
  std::size_t total = 0;
  for (const Element& e : elements) total = add_sat(total, element(e));
  return total;
}

// For example, U+0041 counts 1, U+00E7 2, U+20AC 3 and U+1F600 4.
std::size_t text_bytes(std::u32string_view text) {
  std::size_t total = 0;
  for (const char32_t c : text) {
    // Surrogates and values past U+10FFFF are written as U+FFFD (3 bytes).
    total += c < 0x80 ? 1 : c < 0x800 ? 2 : (c < 0x10000 || c > 0x10FFFF) ? 3 : 4;
  }
  return total;
}

}  // namespace editor_core::snapshot_cost
