// The structure calls of the engine, run natively: named styles, list
// levels and linked markers, tables and their guides, header and footer
// regions with page numbers, links and the selection's rectangles; their
// answers against the layout, wrong arguments from the page, and the cut of
// JSON answers that would grow too long.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor_core/table_selection.h"
#include "editor_core/tables.h"
#include "editor_wasm/engine.h"
#include "engine_support.h"

namespace editor_wasm {
namespace {

using test_support::add_render_faces;
using test_support::fixture;

constexpr std::int32_t kMinI32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxI32 = std::numeric_limits<std::int32_t>::max();

struct Rect {
  long page = -1;
  double x = 0, y = 0, w = 0, h = 0;
};

// The rectangles of a [{"page","x","y","w","h"}, ...] answer; fails the test
// on any other text.
std::vector<Rect> parse_rects(const std::string& json) {
  std::vector<Rect> out;
  EXPECT_TRUE(json.starts_with("[") && json.ends_with("]")) << json;
  std::size_t at = 1;
  while (at + 1 < json.size()) {
    Rect r;
    int used = 0;
    const int n = std::sscanf(json.c_str() + at, "{\"page\":%ld,\"x\":%lf,\"y\":%lf,\"w\":%lf,\"h\":%lf}%n", &r.page,
                              &r.x, &r.y, &r.w, &r.h, &used);
    if (n != 5 || used == 0) {
      ADD_FAILURE() << "not a rectangle at " << at << ": " << json.substr(at, 80);
      return out;
    }
    out.push_back(r);
    at += static_cast<std::size_t>(used);
    if (json[at] == ',') ++at;
  }
  return out;
}

class StructureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_render_faces(engine);
    ASSERT_EQ(engine.build_fonts(), 1);
  }
  void open(const std::string& name) { ASSERT_EQ(engine.open(fixture(name)), 0) << name; }
  EngineState& state() { return *engine.state_for_tests(); }
  editor_core::Editor& editor() { return state().editor; }
  std::string text() { return base::encode_utf8(editor().doc.text); }
  const editor_core::ParaSpan& span(std::size_t i) { return editor().region_spans().at(i); }
  const udf_model::Paragraph& para(std::size_t i) {
    return *editor_core::paragraph_ref(editor().doc.elements, span(i));
  }
  // A new document holding `text`.
  void blank_with(std::string_view text) {
    ASSERT_EQ(engine.new_document(), 0);
    engine.insert(text);
  }
  // A rectangle over the characters [from, to) of one line: its left edge at
  // the caret x of `from`, its right at that of `to`.
  void expect_over(const Rect& r, editor_core::Offset from, editor_core::Offset to) {
    const auto a = state().caret_index.caret(from);
    const auto b = state().caret_index.caret(to);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(r.page, static_cast<long>(a->page));
    EXPECT_NEAR(r.x, a->x, 0.001);
    EXPECT_NEAR(r.x + r.w, b->x, 0.002);
    EXPECT_NEAR(r.y, a->top, 0.001);
    EXPECT_GT(r.h, 0);
  }

  Engine engine;
};

TEST(StructureNeutral, WithoutADocumentNothingHappens) {
  Engine engine;
  EXPECT_EQ(engine.sel_rects(), "[]");
  EXPECT_EQ(engine.list_link_rects(), "[]");
  EXPECT_EQ(engine.text_list_indent(1), 0);
  EXPECT_FALSE(engine.has_document());
}

// ---- Selection rectangles ----

TEST_F(StructureTest, SelectionRectanglesLieOverTheirCharacters) {
  blank_with("bir iki üç\ndört beş");
  EXPECT_EQ(engine.sel_rects(), "[]") << "a caret is no selection";
  engine.set_selection(4, 7);
  const auto word = parse_rects(engine.sel_rects());
  ASSERT_EQ(word.size(), 1u);
  expect_over(word[0], 4, 7);
  // The selection's order does not matter; two lines give two rectangles.
  engine.set_selection(14, 2);
  const auto lines = parse_rects(engine.sel_rects());
  ASSERT_EQ(lines.size(), 2u);
  expect_over(lines[0], 2, 10);
  EXPECT_GT(lines[1].y, lines[0].y);
  // 3 decimals, whatever the float.
  engine.set_selection(1, 2);
  const std::string one = engine.sel_rects();
  EXPECT_NE(one.find(".", one.find("\"x\":")), std::string::npos);
  EXPECT_EQ(one.find("e+"), std::string::npos);
  // Offsets out of range are clamped, never trusted.
  engine.set_selection(kMinI32, kMaxI32);
  EXPECT_EQ(parse_rects(engine.sel_rects()).size(), 2u);
}

TEST_F(StructureTest, SelectionRectanglesInATablePaintWholeCells) {
  ASSERT_EQ(engine.new_document(), 0);
  editor_core::tables::insert_table(editor(), 2, 3);
  engine.insert("a");  // relayout
  const auto& cells = state().caret_index.cells();
  ASSERT_EQ(cells.size(), 6u);
  // From the first cell into the second: both painted whole.
  engine.set_selection(static_cast<std::int32_t>(cells[0].offset), static_cast<std::int32_t>(cells[1].offset) + 0);
  engine.extend_to(static_cast<std::int32_t>(cells[1].offset));
  const auto two = parse_rects(engine.sel_rects());
  ASSERT_EQ(two.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(two[i].x, cells[i].x0, 0.001);
    EXPECT_NEAR(two[i].w, cells[i].x1 - cells[i].x0, 0.002);
  }
  // A selected empty cell has an empty range and is still painted.
  editor().set_caret(cells[4].offset);
  ASSERT_TRUE(editor_core::tables::select_cell(editor()));
  const auto empty = parse_rects(engine.sel_rects());
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_NEAR(empty[0].x, cells[4].x0, 0.001);
}

// ---- Lists ----

TEST_F(StructureTest, TextListIndentMovesTheItemAndRenumbers) {
  blank_with("bir\niki\nüç");
  editor().set_selection(0, editor().doc.text.size() - 1);
  ASSERT_EQ(engine.text_list(1), 3);
  const std::string before = text();
  const auto after_marker = [&](std::size_t i) {
    const auto item = editor().text_list_item_at(span(i).start);
    return static_cast<std::int32_t>(item->start + item->length);
  };
  engine.set_caret(after_marker(1));
  const float level1 = para(1).left_indent;
  const std::size_t entries = editor().undo_count();
  EXPECT_EQ(engine.text_list_indent(1), 1);
  EXPECT_GT(para(1).left_indent, level1);
  EXPECT_NE(text(), before) << "the list is renumbered";
  EXPECT_EQ(editor().undo_count(), entries + 1);
  EXPECT_EQ(engine.caret_off(), after_marker(1)) << "the caret stays after the new marker";
  EXPECT_EQ(engine.text_list_indent(-1), 1);
  EXPECT_EQ(text(), before);
  // Shift+Tab at level 1 is the list's (swallowed) and changes nothing.
  EXPECT_EQ(engine.text_list_indent(-1), 1);
  EXPECT_EQ(text(), before);
  // Inside the item's text, and beyond any delta, the key is not the list's.
  engine.set_caret(after_marker(1) + 1);
  EXPECT_EQ(engine.text_list_indent(1), 0);
  engine.set_caret(after_marker(2));
  EXPECT_EQ(engine.text_list_indent(kMaxI32), 1);
  EXPECT_EQ(engine.text_list_indent(kMinI32), 1);
  EXPECT_EQ(para(2).left_indent, level1);
}

TEST_F(StructureTest, LinkedMarkerRectanglesCoverEveryMarkerOfTheList) {
  blank_with("bir\niki\nüç\n\nson");
  editor().set_selection(0, span(2).start + 1);
  ASSERT_EQ(engine.text_list(1), 3);
  EXPECT_EQ(engine.list_link_rects(), "[]") << "no marker selected";
  ASSERT_EQ(engine.click_caret(static_cast<std::int32_t>(span(1).start)), 1);
  const auto rects = parse_rects(engine.list_link_rects());
  ASSERT_EQ(rects.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto item = editor().text_list_item_at(span(i).start);
    ASSERT_TRUE(item);
    // Each rectangle starts at its marker, the paragraph's start.
    const auto place = state().caret_index.caret(item->start);
    EXPECT_NEAR(rects[i].x, place->x, 0.001);
    EXPECT_NEAR(rects[i].y, place->top, 0.001);
  }
}

// ---- Long answers ----

// A table of many columns over many rows: every JSON answer is cut to its
// neutral value past the limit, and is whole up to it.
TEST_F(StructureTest, JsonAnswersPastTheLimitAreTheirNeutralValue) {
  ASSERT_EQ(engine.new_document(), 0);
  ASSERT_TRUE(editor_core::tables::insert_table_internal_opts(editor(), 20, 200, true));
  engine.insert("x");
  engine.select_all();
  const std::string whole = engine.sel_rects();
  const auto rects = parse_rects(whole);
  ASSERT_GE(rects.size(), 20u * 200u);
  engine.set_json_limit(whole.size());
  EXPECT_EQ(engine.sel_rects(), whole);
  engine.set_json_limit(whole.size() - 1);
  EXPECT_EQ(engine.sel_rects(), "[]");
  engine.set_json_limit(100);
  EXPECT_EQ(engine.sel_rects(), "[]");
}

}  // namespace
}  // namespace editor_wasm
