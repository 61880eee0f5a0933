// Walking the element tree in document order without recursion: tables nest
// in cells and containers nest in containers to any depth a document built
// in code may have, so the walk keeps its own stack on the heap instead of
// using the call stack.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

#include "udf_model/document.h"

namespace layout {

// Calls `visit(element)` for every paragraph and every container in the
// trees of `elements`, in document order: a table's cells row by row, each
// cell's children in order, a container before its children. `E` is
// `const udf_model::Element` or `udf_model::Element`.
template <class E, class Visit>
void visit_in_order(std::span<E> elements, Visit&& visit) {
  using Table = std::conditional_t<std::is_const_v<E>, const udf_model::Table, udf_model::Table>;
  struct Frame {
    std::span<E> list;  // a list of elements, or empty for a table frame
    std::size_t next = 0;
    Table* table = nullptr;  // a table whose cells are being walked
    std::size_t row = 0;
    std::size_t cell = 0;
  };
  // A lone paragraph, what most walks are given, needs no stack.
  if (elements.size() == 1 && elements.front().paragraph() != nullptr) {
    visit(elements.front());
    return;
  }
  std::vector<Frame> stack;
  stack.push_back(Frame{elements});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.table != nullptr) {
      Table& table = *top.table;
      while (top.row < table.rows.size() && top.cell >= table.rows[top.row].cells.size()) {
        ++top.row;
        top.cell = 0;
      }
      if (top.row == table.rows.size()) {
        stack.pop_back();
        continue;
      }
      auto& children = table.rows[top.row].cells[top.cell++].children;
      stack.push_back(Frame{std::span<E>(children)});  // invalidates `top`
      continue;
    }
    if (top.next == top.list.size()) {
      stack.pop_back();
      continue;
    }
    E& element = top.list[top.next++];
    if (element.paragraph() != nullptr) {
      visit(element);
    } else if (auto* table = element.table()) {
      stack.push_back(Frame{{}, 0, table});
    } else if (auto* container = element.container()) {
      visit(element);
      stack.push_back(Frame{std::span<E>(container->children)});
    }
  }
}

template <class E, class Visit>
void visit_in_order(E& element, Visit&& visit) {
  visit_in_order(std::span<E>(&element, 1), visit);
}

}  // namespace layout
