// Tables the editor made or changed, as the layout draws them: the layout is
// the independent judge of the rows, cells, spans and weights written. Each
// cell gets one box starting at its text, a merged cell covers the columns
// it spans, and the column edges follow the weights (equal widths when the
// weights are not one positive number per grid column).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/iteration.h"
#include "editor_core/table_selection.h"
#include "editor_core/tables.h"
#include "editor_core/testing/invariants.h"
#include "layout/document.h"
#include "test_fonts.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;

constexpr float kTolerance = 0.05f;

// "intro\n" and a rows × columns table made by the table command after it.
Editor with_table(std::uint64_t rows, std::uint64_t columns) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"intro\n"})};
  Editor ed(doc);
  tables::insert_table(ed, rows, columns);
  return ed;
}

// The weights the layout should use: "columnSpans" when it holds exactly one
// number per grid column with a positive sum, else equal ones.
std::vector<double> expected_weights(const udf_model::Table& t, std::size_t grid) {
  std::vector<double> weights;
  if (const auto it = t.attrs.find("columnSpans"); it != t.attrs.end()) {
    std::string rest = it->second;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      weights.push_back(std::stod(rest.substr(0, comma)));
      rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
  }
  double sum = 0;
  for (const double w : weights) sum += w;
  if (weights.size() != grid || !(sum > 0)) weights.assign(grid, 1.0);
  return weights;
}

// Compares the boxes of the first table (on the first page) with its tree.
std::string check_boxes(const Editor& ed) {
  std::size_t index = 0;
  while (index < ed.doc.elements.size() && ed.doc.elements[index].table() == nullptr) ++index;
  if (index == ed.doc.elements.size()) return "no table";
  const udf_model::Table& t = *ed.doc.elements[index].table();
  const auto whole = tables::table_range(ed, index);
  if (!whole) return "table without text";

  const layout::LayoutResult laid =
      layout::layout_document_with(ed.doc, layout_test::debian_resolver(), layout::LayoutOptions{});
  if (laid.pages.empty()) return "no page";
  std::vector<layout::CellBox> boxes;
  for (const layout::CellBox& b : laid.pages[0].cells) {
    if (b.offset >= whole->first && b.offset < whole->second) boxes.push_back(b);
  }

  std::size_t grid = t.column_count;
  std::size_t cells = 0;
  for (const auto& row : t.rows) {
    grid = std::max<std::size_t>(grid, merged_column_span(row.cells, 0, row.cells.size() - 1));
    cells += row.cells.size();
  }
  if (boxes.size() != cells) return std::to_string(boxes.size()) + " boxes for " + std::to_string(cells) + " cells";

  const std::vector<double> weights = expected_weights(t, grid);
  double total = 0;
  for (const double w : weights) total += w;
  // Only the table's outer edges come from the layout's grid.
  const layout::TableGuide* guide = nullptr;
  for (const layout::TableGuide& g : laid.pages[0].table_guides) {
    if (guide == nullptr) guide = &g;
  }
  if (guide == nullptr || guide->x->size() < 2) return "no table guide";
  const double left = guide->x->front();
  const double width = guide->x->back() - left;

  std::size_t k = 0;
  float previous_top = -1;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    std::size_t column = 0;
    double x = left;  // a cell starts where the one before it ends
    for (std::size_t c = 0; c < t.rows[r].cells.size(); ++c, ++k) {
      const layout::CellBox& box = boxes[k];
      const std::string where = " at row " + std::to_string(r) + " cell " + std::to_string(c);
      const auto range = tables::cell_range(ed, index, r, c);
      if (!range || box.offset != range->first) return "box not at the cell's text" + where;
      if (c == 0 ? !(box.y0 > previous_top) : box.y0 != boxes[k - 1].y0) return "box off its row" + where;
      const std::size_t span = static_cast<std::size_t>(cell_column_span(t.rows[r].cells[c]));
      double before = 0, inside = 0;
      for (std::size_t g = 0; g < grid; ++g) {
        if (g < column) before += weights[g];
        if (g >= column && g < column + span) inside += weights[g];
      }
      // A column of weight 0 is drawn 1 pt wide, pushing the rest right.
      const double x0 = c == 0 ? left + width * before / total : x;
      const double x1 = x0 + std::max(width * inside / total, 1.0);
      x = x1;
      if (std::abs(box.x0 - x0) > kTolerance || std::abs(box.x1 - x1) > kTolerance) {
        return "box from " + std::to_string(box.x0) + " to " + std::to_string(box.x1) + ", expected " +
               std::to_string(x0) + " to " + std::to_string(x1) + where;
      }
      column += span;
    }
    previous_top = boxes[k - 1].y0;
  }
  return "";
}

void into(Editor& ed, std::size_t row, std::size_t cell) { tables::caret_into_cell(ed, 1, row, cell); }
void merge(Editor& ed, std::size_t row, std::size_t first, std::size_t last) {
  const auto a = tables::cell_range(ed, 1, row, first);
  const auto b = tables::cell_range(ed, 1, row, last);
  ed.set_selection(a->first, b->second - 1);
  ASSERT_TRUE(tables::merge_cells(ed));
}
void weights(Editor& ed, std::vector<float> w) {
  into(ed, 0, 0);
  tables::set_table_column_spans(ed, w);
}

TEST(TablesLaidOut, EveryCellHasItsBoxAcrossItsColumns) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> edit;
  };
  const std::vector<Case> cases = {
      {"new 3 × 3", [](Editor&) {}},
      {"weights 1,2,3", [](Editor& ed) { weights(ed, {1, 2, 3}); }},
      {"weights rounding to 0", [](Editor& ed) { weights(ed, {0.4f, 1, 1}); }},
      {"column inserted right, then weights",
       [](Editor& ed) {
         into(ed, 1, 1);
         tables::insert_column(ed, false);
         weights(ed, {1, 2, 3, 4});
       }},
      {"column inserted after weights: equal widths",
       [](Editor& ed) {
         weights(ed, {1, 2, 3});
         into(ed, 0, 0);
         tables::insert_column(ed, true);
       }},
      {"column deleted",
       [](Editor& ed) {
         into(ed, 2, 1);
         tables::delete_column(ed);
         weights(ed, {3, 1});
       }},
      {"two cells merged, weighted",
       [](Editor& ed) {
         merge(ed, 0, 0, 1);
         weights(ed, {2, 1, 1});
       }},
      {"three cells merged and split again",
       [](Editor& ed) {
         merge(ed, 1, 0, 2);
         into(ed, 1, 0);
         ASSERT_TRUE(tables::split_cell(ed));
       }},
      {"merged cell shrinks with its column",
       [](Editor& ed) {
         merge(ed, 0, 0, 1);
         into(ed, 1, 1);
         tables::delete_column(ed);
       }},
      {"rows in and out, Tab adds one",
       [](Editor& ed) {
         into(ed, 1, 0);
         tables::insert_row(ed, true);
         into(ed, 0, 0);
         tables::delete_row(ed);
         into(ed, 2, 2);
         ASSERT_EQ(tables::cell_tab(ed, true), 2);
         ed.insert(U"typed");
       }},
  };
  for (const Case& c : cases) {
    Editor ed = with_table(3, 3);
    c.edit(ed);
    ASSERT_EQ(editor_core::testing::check_invariants(ed), "") << c.name;
    EXPECT_EQ(check_boxes(ed), "") << c.name;
  }
}

}  // namespace
