// Random sequences of table operations, selections, typing and deleting on
// generated tables (spans, ragged rows, nested tables, several paragraphs
// per cell): after every step the invariants hold and a change is one undo
// entry; undoing everything gives back the document the run started with,
// and the edited document saves, passes xmllint and reopens unchanged.
#include <gtest/gtest.h>

#include <cstdio>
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
#include "udf_io/read.h"
#include "udf_io/write.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;

// With `sparse`, some rows have no cells (`<row/>`) and some cells no
// children, as documents read from elsewhere may have.
udf_model::Document generated(std::mt19937& rng, bool nested, bool sparse = false) {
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
      if (sparse && r > 0 && pick(4) == 0) continue;  // a row without cells
      const int cells = 1 + pick(4);  // ragged rows
      widest = std::max<std::size_t>(widest, static_cast<std::size_t>(cells));
      for (int c = 0; c < cells; ++c) {
        auto& children = row.emplace_back();
        if (sparse && pick(5) == 0) continue;  // a cell without children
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
      if (!row.cells.empty() && pick(3) == 0) row.cells[0].attrs["cellSpan"] = std::to_string(pick(4));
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

// xmllint's verdict on an XML text (read from its standard input): empty
// when it accepts it.
std::string lint(const std::string& xml) {
  FILE* pipe = popen("xmllint --noout - 2>&1", "w");
  if (pipe == nullptr) return "xmllint did not start";
  const bool written = std::fwrite(xml.data(), 1, xml.size(), pipe) == xml.size();
  const int status = pclose(pipe);
  if (!written || status != 0) return "xmllint refused the content (status " + std::to_string(status) + ")";
  return "";
}

// The save path on a copy of the edited document: the cell repair, the
// archive, xmllint on content.xml, and a reopen that writes the same bytes.
std::string save_and_reopen(const Editor& edited, const editor_core::testing::InvariantOptions& options) {
  Editor saving{udf_model::Document(edited.doc)};
  tables::normalize_table_cells(saving);
  if (std::string broken = check_invariants(saving, options); !broken.empty()) return "after the repair: " + broken;
  const std::string xml = udf_io::write::write_content_xml(saving.doc);
  if (std::string refused = lint(xml); !refused.empty()) return refused;
  const auto bytes = udf_io::write::write_udf(saving.doc);
  if (!bytes.ok()) return "not written";
  const auto reopened = udf_io::parse_udf(*bytes);
  if (!reopened.ok()) return "not reopened";
  if (udf_io::write::write_content_xml(*reopened) != xml) return "reopened to other bytes";
  return "";
}

// What tables add to the invariants: each table is followed by an element
// of its list, and the caret stays in its region.
std::string table_checks(const Editor& ed) {
  std::string out;
  std::function<void(const std::vector<Element>&)> walk = [&](const std::vector<Element>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (const auto* t = list[i].table()) {
        if (i + 1 == list.size()) out = "a table ends its element list";
        for (const auto& row : t->rows) {
          for (const auto& cell : row.cells) walk(cell.children);
        }
      } else if (const auto* c = list[i].container()) {
        walk(c->children);
      }
    }
  };
  walk(ed.doc.elements);
  if (!out.empty()) return out;
  if (const auto bounds = ed.region_caret_bounds()) {
    if (ed.caret < bounds->first || ed.caret > bounds->second) return "caret outside its region";
  }
  return "";
}

void random_operations(bool nested, bool sparse = false) {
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
    Editor ed(generated(rng, nested, sparse));
    ShadowHistory shadow(ed);
    const Snapshot start = ed.capture();
    const std::string start_xml = udf_io::write::write_content_xml(ed.doc);
    for (int step = 0; step < 40; ++step) {
      ed.set_caret(rng() % (ed.doc.text.size() + 1));
      if (rng() % 3 == 0) ed.extend_to(rng() % (ed.doc.text.size() + 1));
      std::size_t which = rng() % ops.size();
      const std::size_t entries = ed.undo_count();
      const Snapshot before = ed.capture();
      const bool held = table_checks(ed).empty();
      ops[which](ed, rng);
      editor_core::testing::InvariantOptions options;
      options.allow_empty_cells = sparse;
      std::string broken = check_invariants(ed, options);
      if (broken.empty()) broken = row_major(ed);
      // Held to it only when it held before the step.
      if (broken.empty() && held) broken = table_checks(ed);
      ASSERT_EQ(broken, "") << "seed " << seed << " step " << step << " op " << which;
      // A change that is not a typing run's continuation is one entry.
      if (ed.doc.text != before.text || ed.doc.elements != before.elements) {
        ASSERT_LE(ed.undo_count(), entries + 1) << "seed " << seed << " op " << which;
        ASSERT_GE(ed.undo_count(), std::min(entries, kUndoEntryLimit - 1)) << "seed " << seed;
      }
    }
    editor_core::testing::InvariantOptions options;
    options.allow_empty_cells = sparse;
    ASSERT_EQ(save_and_reopen(ed, options), "") << "seed " << seed;
    while (ed.can_undo()) ed.undo();
    ASSERT_EQ(shadow.error(), "") << "seed " << seed;
    EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), start_xml) << "seed " << seed;
    // The document comes back; the selection is the one of the first entry.
    Snapshot end = ed.capture();
    end.anchor = start.anchor;
    end.caret = start.caret;
    ASSERT_EQ(ShadowHistory::difference(start, end), "") << "seed " << seed;
  }
}

// The one-pass column operations against the plain per-row forms, on
// generated tables with nested ones and with rows and cells without text,
// from every cell: the same document,
// caret and selection, and undo gives back the same state.
TEST(TableProperty, OnePassColumnOperationsMatchThePerRowForms) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> fast, plain;
  };
  const Case cases[] = {
      {"insert left", [](Editor& e) { tables::insert_column(e, true); },
       [](Editor& e) { tables::reference::insert_column(e, true); }},
      {"insert right", [](Editor& e) { tables::insert_column(e, false); },
       [](Editor& e) { tables::reference::insert_column(e, false); }},
      {"delete", [](Editor& e) { tables::delete_column(e); }, [](Editor& e) { tables::reference::delete_column(e); }},
  };
  std::size_t compared = 0;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    const bool sparse = seed % 3 == 0;
    const udf_model::Document doc = generated(rng, seed % 2 == 0, sparse);
    const Editor probe{udf_model::Document(doc)};
    for (const ParaSpan& s : probe.paragraph_spans()) {
      if (s.kind != ParaSpan::kTableCell) continue;
      for (const Case& c : cases) {
        Editor fast{udf_model::Document(doc)};
        Editor plain{udf_model::Document(doc)};
        ShadowHistory shadow(fast);
        fast.set_caret(s.start);
        plain.set_caret(s.start);
        c.fast(fast);
        c.plain(plain);
        ASSERT_EQ(ShadowHistory::difference(plain.capture(), fast.capture()), "")
            << c.name << " seed " << seed << " at " << s.start;
        editor_core::testing::InvariantOptions options;
        options.allow_empty_cells = sparse;
        ASSERT_EQ(check_invariants(fast, options), "") << c.name << " seed " << seed;
        ASSERT_EQ(fast.undo_count(), plain.undo_count());
        fast.undo();
        plain.undo();
        ASSERT_EQ(ShadowHistory::difference(plain.capture(), fast.capture()), "") << c.name << " undo seed " << seed;
        ASSERT_EQ(shadow.error(), "") << c.name << " seed " << seed;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 300u);
}

TEST(TableProperty, RandomOperationsKeepTheInvariantsAndUndo) { random_operations(false); }

TEST(TableProperty, RandomOperationsOnRowsAndCellsWithoutText) { random_operations(false, true); }

// Cells holding nested tables, whose paragraphs have no spans: selections
// reaching into them are typed over and deleted too.
TEST(TableProperty, RandomOperationsWithNestedTables) { random_operations(true); }

}  // namespace
