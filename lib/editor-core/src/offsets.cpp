/*
 * Removes elements that no longer have a place in the text, in two ways: by an offset range (drop)
 * and by comparing the tree with the text (reap). Both walk the tree in document order with one
 * running position, because elements without inlines carry no offset of their own. Each exists for
 * a bare list and for an editor. The editor forms go through top_level_pass and first run the pass
 * on const data as a probe, so a table or container is changed only when something in it will be.
 */
#include "editor_core/offsets.h"

#include <algorithm>
#include <type_traits>

#include "editor_core/editor.h"

namespace editor_core::offsets {

using udf_model::Element;
using udf_model::Paragraph;

Element empty_paragraph() { return Element{Paragraph{}}; }

namespace {

bool is_page_break(const Element& e) { return e.is_container(Element::Container::kPageBreak); }

// These have no start to read: their offset is wherever the walk stands, and each one that stays
// takes one position.
bool runless_leaf(const Element& e) {
  if (const Paragraph* p = e.paragraph()) return p->inlines.empty();
  const auto* c = e.container();
  return c != nullptr && c->name == Element::Container::kPageBreak && c->children.empty();
}

// A paragraph's inline span [s, e), saturating.
void inline_span(const Paragraph& p, Offset& s, Offset& e) {
  // With no inlines s stays at kMaxOffset and e at 0, a span that the pe > s test rejects.
  s = kMaxOffset;
  e = 0;
  for (const auto& in : p.inlines) {
    s = std::min(s, in.start());
    e = std::max(e, in.end());
  }
}

// One pass over a list, shared by the real pass and by the probe that asks
// whether the real pass would change anything inside an element (for the
// editor, which records a top-level element before it changes). A probe
// (const list) stops at the first change it would make and answers true;
// otherwise it advances the position exactly as the real pass does.
template <class List>
bool drop_pass(List& list, Offset& position, Offset start, Offset end, std::u32string_view chars,
               std::size_t& removed) {
  constexpr bool probe = std::is_const_v<List>;
  bool changed = false;
  std::size_t i = 0;
  while (i < list.size()) {
    auto& e = list[i];
    if (runless_leaf(e)) {
      const Offset p = position;
      // Advances even if the leaf is then erased, because start and end are compared in the
      // numbering from before the removal.
      position = add_sat(p, 1);
      if (p < start || p >= end) {
        ++i;
        continue;
      }
      // After an erase i stays, since the next element has moved into its slot.
      if (list.size() > 1) {
        if constexpr (probe) return true;
        else list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        ++removed;
        changed = true;
        continue;
      }
      // A list must not become empty. A lone page break turns into an empty paragraph and counts
      // as removed; a lone empty paragraph stays.
      if (is_page_break(e)) {
        if constexpr (probe) return true;
        else list[i] = empty_paragraph();
        ++removed;
        changed = true;
      }
      ++i;
      continue;
    }
    if (const Paragraph* p = e.paragraph()) {
      Offset s, pe;
      inline_span(*p, s, pe);
      position = std::max(position, pe);
      const bool inside = s >= start && pe <= end && pe > s;
      bool remove = false;
      if (inside) {
        // A paragraph ending in a newline goes unless it is alone in its list; one without a
        // newline also stays when it is last. For the range [10, 20), a paragraph over [10, 15)
        // with a newline at 14 goes if it has a sibling.
        remove = newline_at(chars, pe - 1) ? list.size() >= 2 : list.size() >= 2 && i + 1 != list.size();
      }
      if (remove) {
        if constexpr (probe) return true;
        else list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        ++removed;
        changed = true;
        continue;
      }
      ++i;
      continue;
    }
    if (auto* t = e.table()) {
      // Each cell is a list of its own and so is never emptied, while the position runs on from
      // cell to cell.
      for (auto& row : t->rows)
        for (auto& cell : row.cells)
          if (drop_pass(cell.children, position, start, end, chars, removed)) {
            // The position is unfinished at this point; callers use it only after a false answer.
            if constexpr (probe) return true;
            changed = true;
          }
    } else if (auto* c = e.container()) {
      if (drop_pass(c->children, position, start, end, chars, removed)) {
        if constexpr (probe) return true;
        changed = true;
      }
    }
    ++i;
  }
  return changed;
}

// Erases runless leaves that the text has no newline for. Take the text ab, newline, cd, newline,
// with paragraphs over [0, 3) and [3, 6): an empty paragraph between them stands at 3, finds the c
// there, and is erased.
template <class List>
bool reap_pass(List& list, Offset& position, const TextCursor& cursor, std::size_t& removed) {
  constexpr bool probe = std::is_const_v<List>;
  bool changed = false;
  std::size_t i = 0;
  while (i < list.size()) {
    auto& e = list[i];
    const Paragraph* p = e.paragraph();
    const auto* box = e.container();
    if (runless_leaf(e)) {
      char32_t c = 0;
      const TextCursor::At at = cursor.at(position, c);
      // A leaf stays if its newline is there. A paragraph, but not a page break, also stays at the
      // very end of the text, where no newline is left to find.
      const bool keeps = (at == TextCursor::At::Char && c == U'\n') || (p != nullptr && at == TextCursor::At::End);
      if (keeps || list.size() < 2) {
        position = add_sat(position, 1);
        ++i;
        continue;
      }
      // Unlike in drop_pass, the position does not move: no character belongs to the erased leaf,
      // so the next element is tested against the same one.
      if constexpr (probe) return true;
      else list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      ++removed;
      changed = true;
      continue;
    }
    if (p != nullptr) {
      Offset s, pe;
      inline_span(*p, s, pe);
      position = std::max(position, pe);
    } else if (auto* t = e.table()) {
      for (auto& row : t->rows)
        for (auto& cell : row.cells)
          if (reap_pass(cell.children, position, cursor, removed)) {
            if constexpr (probe) return true;
            changed = true;
          }
    } else if (box != nullptr && box->name == Element::Container::kPageBreak) {
      position = add_sat(position, 1);  // a page break with children: one position, not visited
    } else if (auto* c = e.container()) {
      if (reap_pass(c->children, position, cursor, removed)) {
        if constexpr (probe) return true;
        changed = true;
      }
    }
    ++i;
  }
  return changed;
}

// The top-level list of an editor, element by element through the rule:
// a leaf's removal or replacement is a structural change of the list, a
// change inside a table or container is a change of that element, recorded
// only when the probe says there is one.
template <class Inside, class Leaf>
std::size_t top_level_pass(Editor& editor, Inside inside, Leaf leaf) {
  // inside handles a table or container and keeps its index; leaf answers true when it removed the
  // element, and then the next one is at i. The list is looked up again each turn because both
  // callbacks may change it.
  std::size_t removed = 0;
  std::size_t i = 0;
  while (i < editor.doc.elements.size()) {
    const std::vector<Element>& list = editor.doc.elements;
    const Element& e = list[i];
    if (e.table() != nullptr || (e.container() != nullptr && !runless_leaf(e))) {
      inside(i, removed);
      ++i;
      continue;
    }
    if (!leaf(i, removed)) ++i;
  }
  return removed;
}

}  // namespace

// position and removed carry on from the caller's values, so several lists can be walked in
// sequence.
void drop_list(std::vector<Element>& list, Offset& position, Offset start, Offset end, std::u32string_view chars,
               std::size_t& removed) {
  drop_pass(list, position, start, end, chars, removed);
}

void reap_list(std::vector<Element>& list, Offset& position, const TextCursor& cursor, std::size_t& removed) {
  reap_pass(list, position, cursor, removed);
}

// Despite the name, paragraphs with text that lie wholly in the range can go too. An empty range
// returns 0 at once, without the final check that the body has a paragraph.
std::size_t remove_runless_leaves_in(Editor& editor, Offset start, Offset end) {
  if (start >= end) return 0;
  Offset position = 0;
  const std::u32string_view chars = editor.doc.text;
  std::size_t removed = top_level_pass(
      editor,
      [&](std::size_t i, std::size_t& count) {
        // A table or a container with children: probe, then change it.
        Offset probe_position = position;
        std::size_t probe_count = 0;
        const Element& e = editor.doc.elements[i];
        bool would = false;
        if (const auto* t = e.table()) {
          for (const auto& row : t->rows)
            for (const auto& cell : row.cells)
              would = would || drop_pass(cell.children, probe_position, start, end, chars, probe_count);
        } else {
          would = drop_pass(e.container()->children, probe_position, start, end, chars, probe_count);
        }
        if (!would) {
          // A false answer means the probe walked everything, so its position is where the real
          // pass would have ended.
          position = probe_position;
          return;
        }
        // The real pass starts again from position, which the probe left untouched.
        editor.change_element(i, [&](Element& el) {
          if (auto* t = el.table()) {
            for (auto& row : t->rows)
              for (auto& cell : row.cells) drop_pass(cell.children, position, start, end, chars, count);
          } else {
            drop_pass(el.container()->children, position, start, end, chars, count);
          }
        });
      },
      [&](std::size_t i, std::size_t& count) {
        // A leaf of the top-level list: answers whether it was removed.
        const std::vector<Element>& list = editor.doc.elements;
        const Element& e = list[i];
        if (runless_leaf(e)) {
          const Offset p = position;
          // Same rules as drop_pass, written out because changes to the top-level list go through
          // the editor's own functions.
          position = add_sat(p, 1);
          if (p < start || p >= end) return false;
          if (list.size() > 1) {
            editor.remove_elements(i, 1);
            ++count;
            return true;
          }
          if (is_page_break(e)) {
            std::vector<Element> replacement;
            replacement.push_back(empty_paragraph());
            editor.replace_elements(i, 1, std::move(replacement));
            ++count;
          }
          return false;
        }
        Offset s, pe;
        inline_span(*e.paragraph(), s, pe);
        position = std::max(position, pe);
        if (!(s >= start && pe <= end && pe > s)) return false;
        const bool remove =
            newline_at(chars, pe - 1) ? list.size() >= 2 : list.size() >= 2 && i + 1 != list.size();
        if (!remove) return false;
        editor.remove_elements(i, 1);
        ++count;
        return true;
      });
  // The body keeps a paragraph.
  const auto& list = editor.doc.elements;
  // True for an empty list and for one of page breaks, headers and footers alone. The paragraph
  // goes before the first footer, or at the end without one, and is not counted in the result.
  if (std::all_of(list.begin(), list.end(), [](const Element& e) { return e.container() != nullptr; })) {
    const auto footer =
        std::find_if(list.begin(), list.end(), [](const Element& e) { return e.is_container(Element::Container::kFooter); });
    std::vector<Element> one;
    one.push_back(empty_paragraph());
    editor.insert_elements(static_cast<std::size_t>(footer - list.begin()), std::move(one));
  }
  return removed;
}

std::size_t reap_list(Editor& editor) {
  Offset position = 0;
  const TextCursor cursor(editor.doc.text);
  return top_level_pass(
      editor,
      [&](std::size_t i, std::size_t& count) {
        const Element& e = editor.doc.elements[i];
        const auto* box = e.container();
        // Matches reap_pass, which gives such a page break one position without entering it; a
        // childless one goes to the leaf callback.
        if (box != nullptr && box->name == Element::Container::kPageBreak) {
          position = add_sat(position, 1);  // a page break with children
          return;
        }
        Offset probe_position = position;
        std::size_t probe_count = 0;
        bool would = false;
        if (const auto* t = e.table()) {
          for (const auto& row : t->rows)
            for (const auto& cell : row.cells)
              would = would || reap_pass(cell.children, probe_position, cursor, probe_count);
        } else {
          would = reap_pass(box->children, probe_position, cursor, probe_count);
        }
        if (!would) {
          position = probe_position;
          return;
        }
        editor.change_element(i, [&](Element& el) {
          if (auto* t = el.table()) {
            for (auto& row : t->rows)
              for (auto& cell : row.cells) reap_pass(cell.children, position, cursor, count);
          } else {
            reap_pass(el.container()->children, position, cursor, count);
          }
        });
      },
      [&](std::size_t i, std::size_t& count) {
        const std::vector<Element>& list = editor.doc.elements;
        const Element& e = list[i];
        if (const Paragraph* p = e.paragraph(); p != nullptr && !p->inlines.empty()) {
          Offset s, pe;
          inline_span(*p, s, pe);
          position = std::max(position, pe);
          return false;
        }
        char32_t c = 0;
        const TextCursor::At at = cursor.at(position, c);
        const bool keeps =
            (at == TextCursor::At::Char && c == U'\n') || (e.paragraph() != nullptr && at == TextCursor::At::End);
        if (keeps || list.size() < 2) {
          position = add_sat(position, 1);
          return false;
        }
        // The position stays put for the next element, as in reap_pass.
        editor.remove_elements(i, 1);
        ++count;
        return true;
      });
}

}  // namespace editor_core::offsets
