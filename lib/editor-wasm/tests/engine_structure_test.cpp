// The structure calls of the engine, run natively: named styles, list
// levels and linked markers, tables and their guides, header and footer
// regions with page numbers, links and the selection's rectangles; their
// answers against the layout, wrong arguments from the page, and the cut of
// JSON answers that would grow too long.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "editor_core/table_selection.h"
#include "editor_core/tables.h"
#include "editor_wasm/engine.h"
#include "engine_support.h"
#include "udf_io/write.h"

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
  const udf_model::Table* first_table() {
    for (const auto& e : editor().doc.elements) {
      if (const auto* t = e.table()) return t;
    }
    return nullptr;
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
  EXPECT_EQ(engine.style_names(), "[]");
  EXPECT_EQ(engine.style_attrs("default"), "{}");
  EXPECT_EQ(engine.current_style(), "");
  EXPECT_EQ(engine.merge_cells(), 0);
  EXPECT_EQ(engine.select_table_part(2), 0);
  EXPECT_EQ(engine.table_state(), -2.0f);
  EXPECT_EQ(engine.table_guides(), "[]");
  EXPECT_EQ(engine.all_table_guides(), "[]");
  EXPECT_EQ(engine.region(), 0);
  EXPECT_EQ(engine.enter_region(1, -1), 0);
  EXPECT_EQ(engine.toggle_page_number(), 0);
  EXPECT_EQ(engine.page_number_state(), "");
  engine.insert_table(3, 3);
  engine.apply_hyperlink("http://a.b");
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

// Every number of a JSON text, in order.
std::vector<double> numbers_of(const std::string& json) {
  std::vector<double> out;
  const char* p = json.c_str();
  while (*p != '\0') {
    if (*p == '-' || (*p >= '0' && *p <= '9')) {
      char* end = nullptr;
      out.push_back(std::strtod(p, &end));
      p = end;
    } else {
      ++p;
    }
  }
  return out;
}

// ---- Named styles ----

TEST_F(StructureTest, StylesRoundTripThroughTheirSettingText) {
  ASSERT_EQ(engine.new_document(), 0);
  const std::string before = engine.style_names();
  // A name and label from a file may hold quotes, backslashes and controls.
  engine.add_style("Başlık \"1\" \\\nEtiket\x01\nsize=14\nbold=true\nfamily=Arial\nbad key=1\nforeground=-65536");
  const std::string names = engine.style_names();
  EXPECT_NE(names.find(R"({"n":"Başlık \"1\" \\","l":"Etiket\u0001"})"), std::string::npos) << names;
  EXPECT_EQ(engine.style_attrs("Başlık \"1\" \\"),
            R"({"bold":"true","description":"Etiket\u0001","family":"Arial","foreground":"-65536","size":"14"})");
  EXPECT_EQ(engine.style_attrs("yok"), "{}");
  // Replacing keeps the label unless a new one is given.
  engine.add_style("Başlık \"1\" \\\n\nitalic=true");
  EXPECT_EQ(engine.style_attrs("Başlık \"1\" \\"), R"({"description":"Etiket\u0001","italic":"true"})");

  engine.insert("metin");
  engine.apply_style("Başlık \"1\" \\");
  EXPECT_EQ(engine.current_style(), "Başlık \"1\" \\");
  engine.apply_style("");
  EXPECT_EQ(engine.current_style(), "");
  engine.apply_style("Başlık \"1\" \\");
  engine.delete_style("Başlık \"1\" \\");
  EXPECT_EQ(engine.style_names(), before);
  EXPECT_EQ(engine.current_style(), "") << "the paragraph's reference goes with the style";
  // The base styles are never deleted; a nameless specification adds none.
  const std::size_t entries = editor().undo_count();
  engine.delete_style("default");
  engine.add_style("");
  engine.add_style("\nlabel\nsize=3");
  EXPECT_EQ(editor().undo_count(), entries);
  EXPECT_EQ(engine.style_names(), before);
}

// ---- Tables ----

TEST_F(StructureTest, TableCommandsAndTheirAnswers) {
  ASSERT_EQ(engine.new_document(), 0);
  EXPECT_EQ(engine.table_state(), -2.0f);
  EXPECT_EQ(engine.table_guides(), "[]");
  engine.insert_table(kMinI32, 0);
  ASSERT_NE(first_table(), nullptr);
  EXPECT_EQ(first_table()->rows.size(), 1u);
  EXPECT_EQ(first_table()->rows[0].cells.size(), 1u);
  engine.undo();
  EXPECT_EQ(first_table(), nullptr);
  engine.insert_table(3, 3);
  ASSERT_TRUE(editor_core::tables::caret_cell(editor())) << "the caret goes into the new table";
  const auto& t = *first_table();
  EXPECT_EQ(engine.table_state(), -1.0f);

  // Width: strictly between 0 and 100, else full width.
  for (const auto& [percent, state] : std::vector<std::pair<float, float>>{
           {60, 60}, {100, -1}, {0, -1}, {42.5f, 42.5f}, {std::nanf(""), -1}, {-5, -1}}) {
    engine.set_table_width(percent);
    EXPECT_EQ(engine.table_state(), state) << percent;
  }

  // Rows, columns, merging and splitting.
  engine.insert_row(1);
  engine.insert_column(0);
  EXPECT_EQ(t.rows.size(), 4u);
  EXPECT_EQ(t.rows[0].cells.size(), 4u);
  engine.delete_row();
  engine.delete_column();
  EXPECT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].cells.size(), 3u);
  EXPECT_EQ(engine.select_table_part(1), 1);
  EXPECT_EQ(engine.merge_cells(), 1);
  EXPECT_LT(t.rows[0].cells.size(), 3u);
  EXPECT_EQ(engine.split_cell(), 1);
  EXPECT_EQ(t.rows[0].cells.size(), 3u);
  EXPECT_EQ(engine.split_cell(), 0);
  EXPECT_EQ(engine.select_table_part(3), 1);
  EXPECT_EQ(engine.merge_cells(), 0) << "cells of several rows do not merge";

  // Selections by table start and index; indices out of range select nothing.
  const auto start = static_cast<std::int32_t>(*editor_core::tables::current_table_start(editor()));
  EXPECT_EQ(engine.select_row_at(start, 2), 1);
  EXPECT_EQ(engine.select_column_at(start, 1), 1);
  EXPECT_EQ(editor().extra_ranges.size(), 2u);
  for (const std::int32_t bad : {3, -1, kMinI32, kMaxI32}) {
    EXPECT_EQ(engine.select_row_at(start, bad), 0) << bad;
    EXPECT_EQ(engine.select_column_at(start, bad), 0) << bad;
  }
  EXPECT_EQ(engine.select_row_at(kMaxI32, 0), 0) << "no table starts at the text's end";

  // Column widths: an entry that does not read moves the later ones left;
  // a wrong count is refused.
  engine.set_col_spans(" 100 , abc,200,300");
  EXPECT_EQ(t.attrs.at("columnSpans"), "100,200,300");
  engine.set_col_spans("1,2");
  engine.set_col_spans("1,2,1e39");
  EXPECT_EQ(t.attrs.at("columnSpans"), "100,200,300");

  // The fill goes on every selected cell, in one undo step, and the
  // selection stays.
  ASSERT_EQ(engine.select_column_at(start, 1), 1);
  const auto selected = editor().selection_ranges();
  const std::size_t entries = editor().undo_count();
  engine.set_cell_background(0x102030);
  EXPECT_EQ(editor().undo_count(), entries + 1);
  EXPECT_EQ(editor().selection_ranges(), selected);
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(t.rows[r].cells[1].attrs.contains("background"), true) << r;
    EXPECT_EQ(t.rows[r].cells[0].attrs.contains("background"), false) << r;
  }
  engine.set_cell_background(-1);
  for (std::size_t r = 0; r < 3; ++r) EXPECT_FALSE(t.rows[r].cells[1].attrs.contains("background")) << r;
  engine.set_table_border("none");
  EXPECT_EQ(t.attrs.at("border"), "none");
  engine.delete_table();
  EXPECT_EQ(engine.table_state(), -2.0f);
}

// A colour or width to keep stays as it was, cell by cell; NaN and the
// infinities are no width.
TEST_F(StructureTest, BorderStyleKeepsWhatItIsNotGiven) {
  ASSERT_EQ(engine.new_document(), 0);
  engine.insert_table(2, 2);
  const auto& t = *first_table();
  const std::size_t index = editor_core::tables::caret_cell(editor())->table;
  const auto attr = [&](std::size_t r, std::size_t c, const char* key) {
    const auto& attrs = t.rows[r].cells[c].attrs;
    const auto it = attrs.find(key);
    return it == attrs.end() ? std::string("-") : it->second;
  };
  engine.set_table_border_style(0xFF0000, 2);
  const std::string red = attr(0, 0, "borderColor");
  EXPECT_EQ(attr(1, 1, "borderWidth"), "2.00");
  // A colour one cell has of its own stays too.
  editor().change_element(index, [](udf_model::Element& e) { e.table()->rows[1].cells[0].attrs["borderColor"] = "-16711936"; });
  const std::size_t entries = editor().undo_count();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const float width : {0.0f, -3.0f, nan, inf, -inf}) engine.set_table_border_style(-1, width);
  EXPECT_EQ(editor().undo_count(), entries) << "nothing to change, no undo step";
  engine.set_table_border_style(-1, 3);
  EXPECT_EQ(attr(0, 1, "borderWidth"), "3.00");
  EXPECT_EQ(attr(0, 0, "borderColor"), red);
  EXPECT_EQ(attr(1, 0, "borderColor"), "-16711936");
  EXPECT_EQ(editor().undo_count(), entries + 1);
  for (const float width : {0.0f, nan, inf}) {
    engine.set_table_border_style(0x0000FF, width);
    EXPECT_EQ(attr(1, 1, "borderWidth"), "3.00") << width;
  }
  EXPECT_NE(attr(0, 0, "borderColor"), red);
  EXPECT_EQ(attr(0, 0, "borderColor"), attr(1, 0, "borderColor"));
  engine.undo();
  engine.undo();
  engine.undo();
  engine.undo();
  EXPECT_EQ(attr(1, 0, "borderColor"), "-16711936") << "one undo step each";
  EXPECT_EQ(attr(0, 1, "borderWidth"), "2.00");
}

// The guides' numbers are the layout's, in order, rounded to 2 decimals.
TEST_F(StructureTest, GuidesAreTheLayoutsGuides) {
  open("tables.udf");
  engine.set_caret(kMaxI32);
  engine.insert_table(2, 4);
  const auto& pages = state().layout.pages;
  std::vector<double> all;
  std::size_t count = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const auto& g : pages[p].table_guides) {
      ++count;
      all.push_back(static_cast<double>(p));
      all.push_back(static_cast<double>(g.table_start));
      all.insert(all.end(), g.x->begin(), g.x->end());
      all.push_back(g.y_top);
      all.push_back(g.y_bot);
      for (const auto& row : g.rows) all.insert(all.end(), {static_cast<double>(row.row), row.top, row.bottom});
    }
  }
  ASSERT_GE(count, 2u);
  const std::string json = engine.all_table_guides();
  const auto got = numbers_of(json);
  ASSERT_EQ(got.size(), all.size()) << json;
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_NEAR(got[i], all[i], 0.005) << i;

  // The caret's table alone, without start and rows.
  const auto& first = pages[0].table_guides[0];
  engine.set_caret(static_cast<std::int32_t>(first.table_start) + 1);
  ASSERT_TRUE(editor_core::tables::caret_cell(editor()));
  const std::string one = engine.table_guides();
  EXPECT_TRUE(one.starts_with(R"([{"page":0,"x":[)")) << one;
  EXPECT_EQ(one.find("tableStart"), std::string::npos);
  EXPECT_EQ(numbers_of(one).size(), 1 + first.x->size() + 2);
  engine.set_json_limit(10);
  EXPECT_EQ(engine.table_guides(), "[]");
  EXPECT_EQ(engine.all_table_guides(), "[]");
}

// ---- Regions and page numbers ----

TEST_F(StructureTest, RegionsFollowTheEditor) {
  ASSERT_EQ(engine.new_document(), 0);
  engine.insert("gövde");
  EXPECT_EQ(engine.region(), 0);
  EXPECT_EQ(engine.enter_region(1, -1), 1);
  EXPECT_EQ(engine.region(), 1);
  EXPECT_EQ(state().options.active_region, 1) << "the layout shows the header active";
  engine.insert("başlık");
  EXPECT_EQ(engine.enter_region(2, kMaxI32), 2);
  EXPECT_EQ(state().options.active_region, 2);
  EXPECT_LE(engine.caret_off(), static_cast<std::int32_t>(editor().doc.text.size()));
  // Anything but 1 and 2 goes back to the body, to the offset when one is
  // given.
  EXPECT_EQ(engine.enter_region(7, kMinI32), 0);
  EXPECT_EQ(state().options.active_region, 0);
  EXPECT_EQ(engine.enter_region(1, 0), 1);
  const auto body = editor().body_caret_bounds();
  ASSERT_TRUE(body);
  EXPECT_EQ(engine.enter_region(0, static_cast<std::int32_t>(body->first) + 2), 0);
  EXPECT_EQ(engine.caret_off(), static_cast<std::int32_t>(body->first) + 2);
}

// A header that holds no text cannot take the caret: the body stays active.
TEST_F(StructureTest, AHeaderWithoutTextIsRefused) {
  auto doc = udf_model::Document::blank();
  udf_model::Element header;
  header.node = udf_model::Element::Container{std::string(udf_model::Element::Container::kHeader), {}, {}};
  doc.elements.insert(doc.elements.begin(), std::move(header));
  const auto bytes = udf_io::write::write_udf(doc);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(engine.open(*bytes), 0);
  EXPECT_EQ(engine.enter_region(1, -1), 0);
  EXPECT_EQ(engine.region(), 0);
  EXPECT_EQ(state().options.active_region, 0);
}

TEST_F(StructureTest, PageNumbersRoundTripThroughTheirSettingText) {
  ASSERT_EQ(engine.new_document(), 0);
  EXPECT_EQ(engine.page_number_state(), "");
  EXPECT_EQ(engine.toggle_page_number(), 1);
  EXPECT_EQ(engine.page_number_state(), "1\x1F" "1\x1F/\x1F\x1F\x1F" "1\x1F" "0\x1F" "0\x1F" "11\x1F" "0\x1F" "0");
  const std::string spec = "2\x1F" "0\x1F / \x1FSayfa \x1F.\x1F-5\x1F" "1\x1F" "1\x1F" "13\x1F" "1\x1F" "0";
  engine.set_page_number(spec);
  EXPECT_EQ(engine.page_number_state(), spec);
  // A size that does not read is 11; fields that are missing take defaults.
  engine.set_page_number("0\x1F" "1\x1F-\x1F\x1F\x1F" "3\x1F" "0\x1F" "0\x1F" "abc");
  EXPECT_EQ(engine.page_number_state(), "0\x1F" "1\x1F-\x1F\x1F\x1F" "3\x1F" "0\x1F" "0\x1F" "11\x1F" "0\x1F" "0");
  EXPECT_EQ(engine.toggle_page_number(), 0);
  EXPECT_EQ(engine.page_number_state(), "");
  engine.set_page_number("");
  EXPECT_NE(engine.page_number_state(), "") << "setting them switches them on";
}

// ---- Links ----

TEST_F(StructureTest, HyperlinksStoreAnyAddress) {
  blank_with("bir iki üç");
  engine.set_selection(4, 7);
  engine.apply_hyperlink("  https://uyap.gov.tr/a?b=\"c\"  ");
  EXPECT_EQ(engine.url_at(5), "https://uyap.gov.tr/a?b=\"c\"");
  engine.apply_hyperlink("javascript:alert(1)");
  EXPECT_EQ(engine.url_at(5), "javascript:alert(1)") << "stored; opening refuses it";
  engine.apply_hyperlink("");
  EXPECT_EQ(engine.url_at(5), "");
  engine.set_caret(5);
  const std::size_t entries = editor().undo_count();
  engine.apply_hyperlink("http://x.y");
  EXPECT_EQ(engine.url_at(5), "") << "nothing for an empty selection";
  EXPECT_EQ(editor().undo_count(), entries);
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
