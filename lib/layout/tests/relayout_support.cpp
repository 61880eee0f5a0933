/*
 * Drives an editor with edits picked by a Chooser and compares the answers of two caret indexes.
 * random_edit draws a kind of edit, then the place and details for it, and returns a short
 * description that ends up in failure messages. Some draws change nothing, such as a table edit in
 * a document without tables, and callers must accept that. different_answers asks both indexes the
 * same questions, line by line, and stops at the first answer that differs.
 */
#include "relayout_support.h"

#include <algorithm>
#include <string>

#include "editor_core/tables.h"

namespace relayout_test {

namespace {

using editor_core::Editor;
using udf_model::Offset;

// An offset from the body's first caret position up to, but not including, its last. Bounds of 10
// and 15 give 10 to 14; an empty or reversed range gives its low end without drawing a number.
Offset body_offset(Editor& editor, Chooser& choose) {
  const auto bounds = editor.body_caret_bounds();
  const Offset low = bounds ? bounds->first : 0;
  const Offset high = bounds ? bounds->second : editor.doc.text.size();
  if (high <= low) return low;
  // below() takes 32 bits, so a longer range is capped first; a plain cast would keep just the low
  // bits, and 2^32 would turn into 0.
  return low + choose.below(static_cast<std::uint32_t>(std::min<Offset>(high - low, 0xFFFFFFFF)));
}

std::u32string some_text(Chooser& choose) {
  static const std::u32string kPieces[] = {U"a", U"Ş", U" ", U"kelime ", U"uzun bir cümle daha ", U"\t", U"1.\t",
                                           U"ğüşıöç", U"𝒜"};
  std::u32string out;
  const std::uint32_t n = 1 + choose.below(4);
  for (std::uint32_t i = 0; i < n; ++i) out += kPieces[choose.below(std::size(kPieces))];
  return out;
}

std::size_t table_count(const Editor& editor) {
  std::size_t n = 0;
  for (const auto& e : editor.doc.elements) n += e.table() != nullptr ? 1 : 0;
  return n;
}

}  // namespace

std::string random_edit(Editor& editor, Chooser& choose, std::uint8_t region) {
  const std::uint32_t kind = choose.below(21);
  // Undo and redo, kinds 0 and 1, stay in the region the editor is in. Other kinds leave it two
  // times in three, so some edits still happen with a header or footer active.
  if (kind >= 2 && editor.region != Editor::kRegionBody && choose.below(3) != 0) editor.exit_region();
  switch (kind) {
    case 0:
      editor.undo();
      return "undo";
    case 1:
      editor.redo();
      return "redo";
    case 2:
    case 3:
    case 4: {
      editor.set_caret(body_offset(editor, choose));
      editor.snapshot();
      editor.insert(some_text(choose));
      return "type at " + std::to_string(editor.caret);
    }
    case 5: {
      // A run of typed characters joining one undo entry.
      editor.set_caret(body_offset(editor, choose));
      for (int i = 0; i < 3; ++i) editor.insert(U"x");
      return "typing run at " + std::to_string(editor.caret);
    }
    case 6:
    case 7:
      editor.set_caret(body_offset(editor, choose));
      editor.press_enter();
      return "enter at " + std::to_string(editor.caret);
    case 8:
    case 9:
      editor.set_caret(body_offset(editor, choose));
      editor.backspace();
      return "backspace at " + std::to_string(editor.caret);
    case 10: {
      const Offset a = body_offset(editor, choose);
      // Selects 0 to 3999 characters, cut off at the end of the text, so that a deletion can reach
      // over pages.
      const Offset b = std::min<Offset>(a + choose.below(4000), editor.doc.text.size());
      editor.set_selection(a, b);
      editor.backspace();
      return "delete " + std::to_string(a) + ".." + std::to_string(b);
    }
    case 11:
      editor.set_caret(body_offset(editor, choose));
      editor.insert_page_break();
      return "page break at " + std::to_string(editor.caret);
    case 12:
    case 13: {
      const std::size_t tables = table_count(editor);
      if (tables == 0) return "no table";
      // The table is drawn from those present; the row is one of the first three and the column
      // one of the first two.
      editor_core::tables::caret_into_cell(editor, choose.below(static_cast<std::uint32_t>(tables)), choose.below(3),
                                   choose.below(2));
      switch (choose.below(4)) {
        case 0:
          editor_core::tables::insert_row(editor, choose.below(2) == 0);
          return "insert row";
        case 1:
          editor_core::tables::delete_row(editor);
          return "delete row";
        case 2:
          editor_core::tables::insert_column(editor, choose.below(2) == 0);
          return "insert column";
        default:
          editor_core::tables::delete_column(editor);
          return "delete column";
      }
    }
    case 14:
      editor.set_caret(body_offset(editor, choose));
      if (choose.below(2) == 0) {
        editor.toggle_bullet();
        return "bullet";
      }
      editor.toggle_numbered();
      return "numbered";
    case 15:
      editor.set_caret(body_offset(editor, choose));
      editor.insert_text_list(choose.below(2) == 0);
      return "text list";
    case 16: {
      editor.set_caret(body_offset(editor, choose));
      if (const auto item = editor.text_list_item_at(editor.caret)) {
        // Goes to the item's end before changing its level. The change can be refused, and the
        // description then says so.
        editor.set_caret(item->start + item->length);
        const bool done = editor.text_list_indent(choose.below(2) == 0 ? 1 : -1);
        return done ? "text list level" : "no text list level";
      }
      editor.change_list_level(choose.below(2) == 0 ? 1 : -1);
      return "list level";
    }
    case 17:
      if (region != Editor::kRegionBody && editor.enter_region(region)) {
        editor.snapshot();
        editor.insert(U"b");
        return "typed into region " + std::to_string(region);
      }
      return "no region";
    case 18: {
      // Undo and redo over several entries.
      const std::uint32_t n = 1 + choose.below(3);
      for (std::uint32_t i = 0; i < n; ++i) editor.undo();
      // One redo fewer than undos: with n at 3, three undos and two redos, so the net move is one
      // entry back. With n at 1 there is no redo.
      for (std::uint32_t i = 0; i + 1 < n; ++i) editor.redo();
      return "undo and redo " + std::to_string(n);
    }
    case 19:
      if (choose.below(2) == 0) {
        // Many stretches of the text moved by different amounts at once.
        editor.search(choose.below(2) == 0 ? "a" : "e", true);
        // Each match grows from one character to two or vanishes, so text behind the k-th match
        // shifts by k characters one way or the other.
        return "replace all: " + std::to_string(editor.replace_all(choose.below(2) == 0 ? U"ää" : U""));
      }
      [[fallthrough]];
    default: {
      editor.set_caret(body_offset(editor, choose));
      editor.delete_forward();
      return "delete at " + std::to_string(editor.caret);
    }
  }
}

std::string different_answers(const layout::CaretIndex& carried, const layout::CaretIndex& fresh) {
  const auto& lines = fresh.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const layout::CaretLine& line = lines[i];
    const std::string at = "line " + std::to_string(i) + ": ";
    // The middle is rounded down: a line from 10 to 21 is asked at 10, 21 and 15.
    for (const Offset o : {line.start, line.end, line.start + (line.end - line.start) / 2}) {
      if (carried.caret(o) != fresh.caret(o)) return at + "caret of " + std::to_string(o);
      if (carried.line_start(o) != fresh.line_start(o) || carried.line_end(o) != fresh.line_end(o)) {
        return at + "line ends of " + std::to_string(o);
      }
      for (const bool down : {false, true}) {
        if (carried.vertical_move(o, down, line.end_x) != fresh.vertical_move(o, down, line.end_x)) {
          return at + "vertical move from " + std::to_string(o);
        }
      }
    }
    const float y = line.top + line.height / 2;
    // Clicks at the end of the text, a little beyond the line's edge and at the left of the page,
    // halfway down the line.
    for (const float x : {line.end_x, line.edge_x + 5.0f, 0.0f}) {
      if (carried.hit_test(line.page, x, y) != fresh.hit_test(line.page, x, y)) return at + "click";
      if (carried.cell_bounds_at(line.page, x, y) != fresh.cell_bounds_at(line.page, x, y)) return at + "cell bounds";
    }
    if (i % 7 == 0) {
      const Offset to = lines[std::min(lines.size() - 1, i + 9)].end;
      if (carried.selection_rects(line.start, to) != fresh.selection_rects(line.start, to)) return at + "selection";
      const layout::OffsetRange ranges[] = {{line.start, to}};
      if (carried.selection_rects_cells(ranges, true) != fresh.selection_rects_cells(ranges, true)) {
        return at + "cell selection";
      }
    }
  }
  return "";
}

}  // namespace relayout_test
