// Random sequences of table operations, selections, typing and deleting on
// generated tables (spans, ragged rows, nested tables, several paragraphs
// per cell): after every step the invariants hold and a change is one undo
// entry; undoing everything gives back the document the run started with.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/table_selection.h"
#include "editor_core/tables.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;

udf_model::Document generated(std::mt19937& rng, bool nested) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  udf_model::Document doc = bare();
  Text t(doc);
  std::vector<Element> list;
  list.push_back(t.para({U"intro\n"}));
  const int tables = 1 + pick(2);
  for (int k = 0; k < tables; ++k) {
    std::vector<std::vector<std::vector<Element>>> rows;
    const int row_count = 1 + pick(4);
    std::size_t widest = 1;
    for (int r = 0; r < row_count; ++r) {
      auto& row = rows.emplace_back();
      const int cells = 1 + pick(4);  // ragged rows
      widest = std::max<std::size_t>(widest, static_cast<std::size_t>(cells));
      for (int c = 0; c < cells; ++c) {
        auto& children = row.emplace_back();
        switch (pick(5)) {
          case 0: children.push_back(t.para({U"\n"})); break;  // an empty cell
          case 1:
            children.push_back(t.para({U"p", U"q\n"}));
            children.push_back(t.para({U"r\n"}));
            break;
          case 2: {
            if (!nested) {
              children.push_back(t.para({U"n\n"}));
              break;
            }
            Element inner = t.para({U"in\n"});
            children.push_back(table_of({{{inner}}}));  // nested: no spans of its own
            children.push_back(t.para({U"after\n"}));
            break;
          }
          default: children.push_back(t.para({std::u32string(1 + pick(3), U'a' + pick(20)) + U"\n"}));
        }
      }
    }
    Element table = table_of(std::move(rows));
    auto& tab = *table.table();
    tab.column_count = static_cast<std::uint16_t>(widest);
    for (auto& row : tab.rows) {
      if (pick(3) == 0) row.cells[0].attrs["cellSpan"] = std::to_string(pick(4));
    }
    list.push_back(std::move(table));
    list.push_back(t.para({U"between\n"}));
  }
  doc.elements = std::move(list);
  return doc;
}

// Each table's text runs in row-major order: every cell paragraph starts
// where the one before it in the tree ended.
std::string row_major(const Editor& ed) {
  const ParaSpan* previous = nullptr;
  for (const ParaSpan& s : ed.paragraph_spans()) {
    if (s.kind == ParaSpan::kTableCell && previous != nullptr && previous->kind == ParaSpan::kTableCell &&
        previous->element == s.element && s.start < previous->end) {
      return "table text out of row-major order at " + std::to_string(s.start);
    }
    previous = &s;
  }
  return "";
}

void random_operations(bool nested) {
  using Op = std::function<void(Editor&, std::mt19937&)>;
  const std::vector<Op> ops = {
      [](Editor& e, std::mt19937& r) { tables::insert_table(e, r() % 4, (r() % 8 == 0) ? 1u << 20 : r() % 4); },
      [](Editor& e, std::mt19937& r) { tables::insert_row(e, r() % 2); },
      [](Editor& e, std::mt19937&) { tables::delete_row(e); },
      [](Editor& e, std::mt19937& r) { tables::insert_column(e, r() % 2); },
      [](Editor& e, std::mt19937&) { tables::delete_column(e); },
      [](Editor& e, std::mt19937&) { tables::merge_cells(e); },
      [](Editor& e, std::mt19937&) { tables::split_cell(e); },
      [](Editor& e, std::mt19937& r) {
        if (r() % 4 == 0) tables::delete_table(e);
      },
      [](Editor& e, std::mt19937& r) { tables::cell_tab(e, r() % 3 != 0); },
      [](Editor& e, std::mt19937& r) {
        e.extend_to(r() % (e.doc.text.size() + 1));
      },
      [](Editor& e, std::mt19937&) { tables::select_column(e); },
      [](Editor& e, std::mt19937&) { tables::select_row(e); },
      [](Editor& e, std::mt19937&) { tables::select_cell(e); },
      [](Editor& e, std::mt19937&) { e.insert(U"z"); },
      [](Editor& e, std::mt19937&) { e.backspace(); },
      [](Editor& e, std::mt19937&) { e.delete_forward(); },
      [](Editor& e, std::mt19937& r) {
        const std::vector<float> w(1 + r() % 4, static_cast<float>(r() % 300) / 7.0f);
        tables::set_table_column_spans(e, w);
      },
      [](Editor& e, std::mt19937& r) {
        tables::set_table_border_style(e, udf_model::Color(r()), static_cast<float>(r() % 5) - 1.0f);
      },
  };
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    Editor ed(generated(rng, nested));
    ShadowHistory shadow(ed);
    const Snapshot start = ed.capture();
    for (int step = 0; step < 40; ++step) {
      ed.set_caret(rng() % (ed.doc.text.size() + 1));
      if (rng() % 3 == 0) ed.extend_to(rng() % (ed.doc.text.size() + 1));
      std::size_t which = rng() % ops.size();
      const std::size_t entries = ed.undo_count();
      const Snapshot before = ed.capture();
      ops[which](ed, rng);
      std::string broken = check_invariants(ed);
      if (broken.empty()) broken = row_major(ed);
      ASSERT_EQ(broken, "") << "seed " << seed << " step " << step << " op " << which;
      // A change that is not a typing run's continuation is one entry.
      if (ed.doc.text != before.text || ed.doc.elements != before.elements) {
        ASSERT_LE(ed.undo_count(), entries + 1) << "seed " << seed << " op " << which;
        ASSERT_GE(ed.undo_count(), std::min(entries, kUndoEntryLimit - 1)) << "seed " << seed;
      }
    }
    while (ed.can_undo()) ed.undo();
    ASSERT_EQ(shadow.error(), "") << "seed " << seed;
    // The document comes back; the selection is the one of the first entry.
    Snapshot end = ed.capture();
    end.anchor = start.anchor;
    end.caret = start.caret;
    ASSERT_EQ(ShadowHistory::difference(start, end), "") << "seed " << seed;
  }
}

TEST(TableProperty, RandomOperationsKeepTheInvariantsAndUndo) { random_operations(false); }

// Cells holding nested tables, whose paragraphs have no spans: selections
// reaching into them are typed over and deleted too.
TEST(TableProperty, RandomOperationsWithNestedTables) { random_operations(true); }

}  // namespace
