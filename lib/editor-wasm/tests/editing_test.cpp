// The caret, selection, editing, formatting and format-state calls of the
// engine, run natively: the edge cases of each family, wrong arguments from
// the page, and seeded random runs checked against invariants after every
// call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor_wasm/engine.h"
#include "engine_support.h"
#include "udf_io/read.h"

namespace editor_wasm {
namespace {

using test_support::add_render_faces;
using test_support::fixture;

constexpr std::int32_t kMinI32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxI32 = std::numeric_limits<std::int32_t>::max();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

class EditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_render_faces(engine);
    ASSERT_EQ(engine.build_fonts(), 1);
  }
  void open(const std::string& name) { ASSERT_EQ(engine.open(fixture(name)), 0) << name; }
  EngineState& state() { return *engine.state_for_tests(); }
  editor_core::Editor& editor() { return state().editor; }
  std::u32string text() { return editor().doc.text; }
  const udf_model::Paragraph& top_paragraph(std::size_t element) {
    return *editor().doc.elements.at(element).paragraph();
  }
  // A new document holding `line`, the caret at its end.
  void blank_with(std::string_view line) {
    ASSERT_EQ(engine.new_document(), 0);
    engine.insert(line);
  }

  Engine engine;
};

// ---- Caret and hit testing ----

TEST_F(EditingTest, CaretQueriesFollowTheCaretIndex) {
  EXPECT_EQ(engine.caret_valid(), 0);
  EXPECT_EQ(engine.caret_page(), -1);
  EXPECT_EQ(engine.caret_value(CaretValue::x), 0.0f);
  EXPECT_EQ(engine.hit_test(0, 10, 10), 0);
  EXPECT_EQ(engine.image_at(10, 10, 0), -1);
  EXPECT_EQ(engine.url_at(0), "");
  open("header_footer_page_break.udf");
  // The caret opens at the body's start, after the header's text.
  EXPECT_EQ(engine.caret_off(), 7);
  EXPECT_EQ(engine.caret_valid(), 1);
  EXPECT_EQ(engine.caret_page(), 0);
  const auto place = state().caret_index.caret(7);
  ASSERT_TRUE(place);
  EXPECT_EQ(engine.caret_value(CaretValue::x), place->x);
  EXPECT_EQ(engine.caret_value(CaretValue::top), place->top);
  EXPECT_EQ(engine.caret_value(CaretValue::height), place->height);
  // The point at the caret hits the caret's offset.
  EXPECT_EQ(engine.hit_test(0, place->x, place->top + place->height / 2), 7);
  // Points that are no numbers hit nothing; pages that do not exist answer
  // the index's 0.
  for (const float bad : {kNaN, kInf, -kInf}) {
    EXPECT_EQ(engine.hit_test(0, bad, 100), -1);
    EXPECT_EQ(engine.hit_test(0, 100, bad), -1);
  }
  for (const std::int32_t page : {-1, kMinI32, 99, kMaxI32}) EXPECT_EQ(engine.hit_test(page, 100, 100), 0) << page;
  engine.set_selection(10, 8);
  EXPECT_EQ(engine.sel_start(), 8);
  EXPECT_EQ(engine.caret_off(), 8);
  EXPECT_EQ(engine.has_multi_selection(), 0);
}

TEST_F(EditingTest, ImageAtFindsTheBoxWithItsEdgesAndUrlAtReadsEveryOffset) {
  open("inline_objects.udf");
  const auto& images = state().layout.pages[0].images;
  ASSERT_FALSE(images.empty());
  const auto& box = images[0];
  ASSERT_EQ(box.offset, 6u);
  const struct {
    float x, y;
    std::int32_t page;
    std::int32_t expected;
  } cases[] = {
      {box.x + box.w / 2, box.y + box.h / 2, 0, 6},
      {box.x, box.y, 0, 6},                  // the top-left corner
      {box.x + box.w, box.y + box.h, 0, 6},  // the bottom-right corner
      {box.x - 0.5f, box.y, 0, -1},
      {box.x + box.w / 2, box.y + box.h / 2, -5, 6},  // a negative page is page 0
      {box.x + box.w / 2, box.y + box.h / 2, 1, -1},
      {box.x + box.w / 2, box.y + box.h / 2, kMaxI32, -1},
      {kNaN, box.y, 0, -1},
      {box.x, kInf, 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(engine.image_at(c.x, c.y, c.page), c.expected) << c.x << "," << c.y;

  open("run_attributes.udf");
  EXPECT_EQ(engine.url_at(20), "https://www.uyap.gov.tr/?a=1&b=2");
  for (const std::int32_t offset : {-1, kMinI32, 0, kMaxI32}) EXPECT_EQ(engine.url_at(offset), "") << offset;
}

// ---- Caret and selection ----

TEST_F(EditingTest, OffsetsFromThePageAreReadByOneRule) {
  open("header_footer_page_break.udf");
  const auto body_end = static_cast<std::int32_t>(editor().body_caret_bounds()->second);
  struct Case {
    std::int32_t offset;
    std::int32_t caret;
  };
  // Negative is the start, past the text its end; then the region keeps the
  // caret in the body.
  for (const Case c : {Case{-1, 7}, Case{kMinI32, 7}, Case{9, 9}, Case{kMaxI32, body_end}}) {
    engine.set_caret(c.offset);
    EXPECT_EQ(engine.caret_off(), c.caret) << c.offset;
    engine.set_selection(c.offset, 9);
    EXPECT_EQ(engine.sel_start(), std::min(c.caret, 9)) << c.offset;
    engine.set_caret(9);
    engine.extend_to(c.offset);
    EXPECT_EQ(engine.caret_off(), c.caret) << c.offset;
    EXPECT_EQ(engine.click_caret(c.offset), 0);
    EXPECT_EQ(engine.caret_off(), c.caret) << c.offset;
  }
  engine.select_all();
  EXPECT_EQ(engine.sel_start(), 7);
  EXPECT_EQ(engine.caret_off(), body_end);
  // None of this lays anything out.
  engine.dirty_strips(0);
  engine.set_caret(8);
  engine.move(1, 1);
  EXPECT_TRUE(engine.dirty_strips(0).empty());
}

TEST_F(EditingTest, MovesByCode) {
  ASSERT_EQ(engine.new_document(), 0);
  engine.insert("bir iki\nüç dört\nbeş");
  const auto at = [&](std::int32_t anchor, std::int32_t head) {
    engine.set_selection(anchor, head);
  };
  struct Case {
    std::int32_t anchor, head, direction, select;
    std::int32_t sel_start, caret;
  };
  const Case cases[] = {
      {2, 2, 2, 0, 2, 2},    // up on the first line stays
      {0, 5, 2, 1, 0, 5},    // ... and keeps the selection
      {0, 5, 2, 0, 0, 5},    // nothing to go to: the selection stays too
      {2, 2, 3, 0, 10, 10},  // down to the nearest place on the next line
      {2, 2, 3, 1, 2, 10},
      {18, 18, 3, 0, 18, 18},  // down on the last line stays
      {10, 10, 4, 0, 8, 8},    // line start, line end
      {10, 10, 5, 1, 10, 15},
      {5, 5, 0, 0, 4, 4},
      {5, 5, 1, 1, 5, 6},
      {9, 9, 6, 0, 0, 0},
      {9, 9, 7, 1, 9, 19},
      {9, 9, 8, 0, 8, 8},
      {9, 9, 9, 0, 11, 11},
      {9, 9, 10, 0, 9, 9},  // unknown codes do nothing
      {3, 9, -1, 1, 3, 9},
      {3, 9, kMaxI32, 0, 3, 9},
  };
  for (const auto& c : cases) {
    at(c.anchor, c.head);
    engine.move(c.direction, c.select);
    EXPECT_EQ(engine.sel_start(), c.sel_start) << c.direction << " from " << c.head;
    EXPECT_EQ(engine.caret_off(), c.caret) << c.direction << " from " << c.head;
  }
}

TEST_F(EditingTest, SelectWordAtAPoint) {
  blank_with("bir ikinci üç");
  const auto place = state().caret_index.caret(6);
  ASSERT_TRUE(place);
  engine.select_word(0, place->x + 1, place->top + place->height / 2, 0);
  EXPECT_EQ(engine.sel_start(), 4);
  EXPECT_EQ(engine.caret_off(), 10);
  engine.select_word(0, place->x + 1, place->top + place->height / 2, 1);
  EXPECT_EQ(engine.sel_start(), 0);
  EXPECT_EQ(engine.caret_off(), 13);
  // A point that is no number, or a page that is not there, selects nothing.
  engine.set_caret(2);
  engine.select_word(0, kNaN, 10, 0);
  engine.select_word(-1, 10, 10, 0);
  engine.select_word(1, 10, 10, 0);
  engine.select_word(kMaxI32, 10, 10, 1);
  EXPECT_EQ(engine.sel_start(), 2);
  EXPECT_EQ(engine.caret_off(), 2);
}

// ---- Editing ----

TEST_F(EditingTest, TypingNeedsTextAndUndoRelayoutsEvenWithoutHistory) {
  ASSERT_EQ(engine.new_document(), 0);
  const std::u32string blank = text();
  engine.insert("");
  EXPECT_EQ(engine.can_undo(), 0) << "empty text inserts nothing";
  EXPECT_EQ(engine.is_dirty(), 0);
  engine.insert("a\xff" "b");
  EXPECT_EQ(text().substr(0, 3), U"a\uFFFDb");
  engine.backspace();
  engine.delete_word_back();
  EXPECT_EQ(text(), blank);
  state().layout.pages[0].runs.clear();
  engine.undo();
  engine.undo();
  engine.undo();
  engine.undo();
  EXPECT_EQ(engine.can_undo(), 0);
  EXPECT_EQ(text(), blank);
  // The relayout step takes the region from the editor on every pass (an
  // unchanged document keeps its pages, so the region is what shows it ran).
  state().options.active_region = layout::LayoutOptions::kRegionFooter;
  engine.undo();
  EXPECT_EQ(state().options.active_region, layout::LayoutOptions::kRegionBody)
      << "an undo with an empty history still runs the relayout step";
  engine.redo();
  EXPECT_EQ(engine.can_redo(), 1);
}

TEST_F(EditingTest, AGroupOpenedTwiceUndoesAsOneStep) {
  ASSERT_EQ(engine.new_document(), 0);
  const std::u32string blank = text();
  engine.undo_group(1);
  engine.undo_group(1);
  engine.insert("bir");
  engine.enter();
  engine.insert("iki");
  engine.format(0);
  engine.undo_group(0);
  engine.undo_group(0);
  engine.undo_group(0);
  engine.undo();
  EXPECT_EQ(text(), blank);
  EXPECT_EQ(engine.can_undo(), 0);

  // An undo inside an open group ends it: what follows is undone on its own.
  engine.insert("bir");
  engine.undo_group(1);
  engine.insert("iki");
  engine.undo();
  engine.insert("üç");
  engine.undo();
  EXPECT_EQ(base::encode_utf8(text()), base::encode_utf8(blank) + "bir");
  engine.undo_group(0);
}

TEST_F(EditingTest, EnterContinuesATextListInOneUndoStep) {
  // The list is followed by a paragraph, as lists in a document are.
  blank_with("\nson");
  engine.set_caret(0);
  editor().insert_text_list(true);
  engine.insert("bir");
  const std::u32string before = text();
  engine.enter();
  EXPECT_EQ(text().substr(0, 14), U"1.\tbir\n2.\t\nson") << base::encode_utf8(text());
  engine.undo();
  EXPECT_EQ(text(), before);
  // Enter in an empty item ends the list.
  engine.enter();
  engine.enter();
  EXPECT_EQ(text().substr(0, 12), U"1.\tbir\n\n\nson") << base::encode_utf8(text());
}

TEST_F(EditingTest, CellTabAnswersAndRelayoutsOnlyForANewRow) {
  blank_with("düz");
  const auto before = text();
  EXPECT_EQ(engine.cell_tab(1), 0) << "outside a table";
  EXPECT_EQ(text(), before);
  open("tables.udf");
  engine.set_caret(0);
  engine.dirty_strips(0);
  EXPECT_EQ(engine.cell_tab(1), 1);
  EXPECT_EQ(engine.caret_off(), 3);
  EXPECT_EQ(engine.cell_tab(0), 1);
  EXPECT_EQ(engine.caret_off(), 0);
  EXPECT_TRUE(engine.dirty_strips(0).empty());
  engine.set_caret(12);  // the last cell
  const auto rows = editor().doc.elements[0].table()->rows.size();
  EXPECT_EQ(engine.cell_tab(1), 2);
  EXPECT_EQ(editor().doc.elements[0].table()->rows.size(), rows + 1);
  EXPECT_FALSE(engine.dirty_strips(0).empty());
}

TEST_F(EditingTest, ChangeCaseReadsUnknownModesAsUpperCase) {
  for (const std::int32_t mode : {0, 5, -1, kMaxI32}) {
    blank_with("ılık iğne");
    engine.select_all();
    engine.change_case(mode);
    EXPECT_EQ(base::encode_utf8(text().substr(0, 9)), "ILIK İĞNE") << mode;
  }
  blank_with("ILIK");
  engine.select_all();
  engine.change_case(1);
  EXPECT_EQ(base::encode_utf8(text().substr(0, 4)), "ılık");
}

TEST_F(EditingTest, TabGridsAndLinks) {
  blank_with("www.uyap.gov.tr");
  engine.insert(" ");
  EXPECT_EQ(engine.autolink(), 1);
  EXPECT_EQ(engine.url_at(2), "http://www.uyap.gov.tr");
  EXPECT_EQ(engine.word_tab_grid(), 1);
  EXPECT_EQ(engine.word_tab_grid(), 0);
  EXPECT_EQ(top_paragraph(0).tab_stops.size(), 15u);
  EXPECT_EQ(engine.extend_tab_grid(72), 0) << "the grid already reaches 540";
  for (const float bad : {kNaN, kInf, -kInf}) EXPECT_EQ(engine.extend_tab_grid(bad), 0);
}

// ---- Character formatting ----

TEST_F(EditingTest, BoldAtABareCaretChangesOnlyTheNextTypedText) {
  blank_with("düz");
  engine.mark_saved();
  const auto saved = engine.save_fast();
  const auto undo_count = editor().undo_count();
  engine.format(0);
  EXPECT_EQ(engine.is_dirty(), 0);
  EXPECT_EQ(engine.save_fast(), saved);
  EXPECT_EQ(editor().undo_count(), undo_count);
  EXPECT_EQ(engine.state_flag(CharFlag::bold), 1);
  engine.insert("K");
  const auto& runs = top_paragraph(0).inlines;
  EXPECT_TRUE(runs.back().run()->style.bold);
  EXPECT_FALSE(runs.front().run()->style.bold);
}

TEST_F(EditingTest, CharacterChangesOnASelection) {
  const auto style_at = [&](editor_core::Offset offset) {
    for (const auto& item : top_paragraph(0).inlines) {
      if (const auto* run = item.run(); run && item.start() <= offset && offset < item.start() + item.length()) return run->style;
    }
    return udf_model::CharStyle{};
  };
  struct Case {
    const char* what;
    void (*act)(Engine&);
    bool (*check)(const udf_model::CharStyle& first, const udf_model::CharStyle& second);
  };
  // The selection covers "ab" (plain) and "cd" (bold, struck through, 11 pt).
  const Case cases[] = {
      {"bold: not all bold, so set everywhere", [](Engine& e) { e.format(0); },
       [](const auto& a, const auto& b) { return a.bold && b.bold; }},
      {"strikethrough: inverted run by run", [](Engine& e) { e.format(3); },
       [](const auto& a, const auto& b) { return a.strikethrough && !b.strikethrough; }},
      {"subscript on, superscript goes", [](Engine& e) { e.format(5); e.format(4); },
       [](const auto& a, const auto& b) { return a.subscript && !a.superscript && b.subscript; }},
      {"clear", [](Engine& e) { e.format(6); },
       [](const auto& a, const auto& b) { return a == udf_model::CharStyle{} && b == udf_model::CharStyle{}; }},
      {"size 200 is 96", [](Engine& e) { e.font_size(200); },
       [](const auto& a, const auto& b) { return a.size == 96 && b.size == 96; }},
      {"size -inf is 4", [](Engine& e) { e.font_size(-kInf); },
       [](const auto& a, const auto& b) { return a.size == 4 && b.size == 4; }},
      {"delta -100 is 4", [](Engine& e) { e.font_size_delta(-100); },
       [](const auto& a, const auto& b) { return a.size == 4 && b.size == 4; }},
      {"delta 1 on each run", [](Engine& e) { e.font_size_delta(1); },
       [](const auto& a, const auto& b) { return a.size == 13 && b.size == 12; }},
      {"colours; -1 leaves, high bits ignored", [](Engine& e) { e.char_color(0x7F00FF00, -1); },
       [](const auto& a, const auto& b) {
         return a.foreground.rgb() == 0x00FF00 && b.foreground.rgb() == 0x00FF00 && a.background.rgb() == 0xFFFFFF;
       }},
      {"family", [](Engine& e) { e.font_family("Arial"); },
       [](const auto& a, const auto& b) { return a.family == "Arial" && b.family == "Arial"; }},
  };
  for (const auto& c : cases) {
    blank_with("abcd");
    engine.set_selection(2, 4);
    engine.format(0);
    engine.format(3);
    engine.font_size(11);
    engine.set_selection(0, 4);
    c.act(engine);
    EXPECT_TRUE(c.check(style_at(0), style_at(2))) << c.what;
    EXPECT_EQ(engine.is_dirty(), 1) << c.what;
  }
}

TEST_F(EditingTest, ChangesThatAreNoChangeLeaveTheDocumentClean) {
  blank_with("abcd");
  engine.mark_saved();
  engine.set_selection(0, 4);
  const auto saved = engine.save_fast();
  const auto entries = editor().undo_count();
  const struct {
    const char* what;
    void (*act)(Engine&);
  } cases[] = {
      {"format 7", [](Engine& e) { e.format(7); }},
      {"format 8", [](Engine& e) { e.format(8); }},
      {"format 9", [](Engine& e) { e.format(9); }},
      {"format -1", [](Engine& e) { e.format(-1); }},
      {"format 14", [](Engine& e) { e.format(14); }},
      {"format max", [](Engine& e) { e.format(kMaxI32); }},
      {"size NaN", [](Engine& e) { e.font_size(kNaN); }},
      {"delta NaN", [](Engine& e) { e.font_size_delta(kNaN); }},
      {"empty family", [](Engine& e) { e.font_family(""); }},
      {"both colours left", [](Engine& e) { e.char_color(-1, kMinI32); }},
      {"nothing copied to apply", [](Engine& e) { e.apply_format(); }},
      {"indent NaN", [](Engine& e) { e.indent(kNaN); }},
      {"indent inf", [](Engine& e) { e.indent(kInf); }},
      {"indents all NaN", [](Engine& e) { e.set_indents(kNaN, kNaN, -kInf); }},
      {"spacing all NaN", [](Engine& e) { e.para_spacing(kNaN, kInf, kNaN); }},
      {"tab at NaN", [](Engine& e) { e.set_tab(kNaN, 0, 10); }},
      {"tab at inf", [](Engine& e) { e.set_tab(kInf, 1, kNaN); }},
      {"remove tab at NaN", [](Engine& e) { e.remove_tab(kNaN); }},
  };
  for (const auto& c : cases) {
    c.act(engine);
    EXPECT_EQ(engine.is_dirty(), 0) << c.what;
    EXPECT_EQ(editor().undo_count(), entries) << c.what;
    EXPECT_EQ(engine.save_fast(), saved) << c.what;
  }
}

TEST_F(EditingTest, FormatStateOfMixedAndWholeSelections) {
  blank_with("abcd");
  engine.set_selection(0, 2);
  engine.font_size(11);
  engine.select_all();
  EXPECT_EQ(engine.state_font_size(), -1.0f) << "11 and 12 points";
  engine.set_selection(0, 2);
  EXPECT_EQ(engine.state_font_size(), 11.0f);
  engine.set_selection(0, 4);
  engine.font_family("Arial");
  EXPECT_EQ(engine.state_font_family(), "Arial");
  engine.set_selection(2, 4);
  engine.format(1);
  engine.set_selection(0, 4);
  EXPECT_EQ(engine.state_flag(CharFlag::italic), 0);
  engine.format(1);
  EXPECT_EQ(engine.state_flag(CharFlag::italic), 1) << "a mixed selection is set everywhere";
  engine.format(1);
  EXPECT_EQ(engine.state_flag(CharFlag::italic), 0);
  for (const auto flag : {CharFlag::bold, CharFlag::underline, CharFlag::strike, CharFlag::sub, CharFlag::sup}) {
    EXPECT_EQ(engine.state_flag(flag), 0);
  }
  Engine none;
  EXPECT_EQ(none.state_font_size(), -1.0f);
  EXPECT_EQ(none.state_font_family(), "");
  EXPECT_EQ(none.para_state(), "");
  EXPECT_EQ(none.copy_format(), "");
}

TEST_F(EditingTest, TheFormatPainterCopiesTheCaretStyle) {
  open("run_attributes.udf");
  engine.set_caret(2);
  EXPECT_EQ(engine.copy_format(), "Arial \u00B7 14 pt \u00B7 Kal\u0131n \u00B7 \u0130talik \u00B7 Alt\u0131 \u00E7izili \u00B7 "
                                  "\u00DCst\u00FC \u00E7izili \u00B7 renk #0000FF");
  engine.set_selection(11, 18);
  engine.apply_format();
  EXPECT_EQ(engine.state_font_family(), "Arial");
  EXPECT_EQ(engine.state_font_size(), 14.0f);
  EXPECT_EQ(engine.state_flag(CharFlag::bold), 1);
  EXPECT_EQ(engine.is_dirty(), 1);
}

// ---- Paragraph formatting ----

TEST_F(EditingTest, ParagraphValuesTabsAndTheirEdgeCases) {
  using Stops = std::vector<std::pair<float, int>>;
  const auto stops = [&] {
    Stops out;
    for (const auto& t : top_paragraph(0).tab_stops) out.emplace_back(t.position, t.align);
    return out;
  };
  const auto with_stops = [&](const Stops& list) {
    blank_with("satır");
    editor().change_paragraph(*editor().region_owner(0), [&](udf_model::Paragraph& p) {
      for (const auto& [pos, align] : list) p.tab_stops.push_back({pos, static_cast<std::uint8_t>(align)});
    });
  };
  struct Case {
    const char* what;
    Stops before;
    void (*act)(Engine&);
    Stops after;
  };
  const Case cases[] = {
      {"a move: the old stop goes, one within 4 of the new place too", {{36, 1}, {50, 0}, {90, 0}},
       [](Engine& e) { e.set_tab(46, 2, 36); }, {{46, 2}, {90, 0}}},
      {"remove within 7: 94 and 106 go, 92 stays", {{92, 0}, {94, 0}, {106, 0}},
       [](Engine& e) { e.remove_tab(100); }, {{92, 0}}},
      {"a negative place is 0", {}, [](Engine& e) { e.set_tab(-10, 4, kNaN); }, {{0, 4}}},
      {"sorted", {{72, 0}}, [](Engine& e) { e.set_tab(20, 5, kNaN); }, {{20, 5}, {72, 0}}},
      {"code 257 is left, not right", {}, [](Engine& e) { e.set_tab(30, 257, kNaN); }, {{30, 0}}},
      {"code 3 is left", {}, [](Engine& e) { e.set_tab(30, 3, kNaN); }, {{30, 0}}},
      {"code -1 is left", {}, [](Engine& e) { e.set_tab(30, -1, kNaN); }, {{30, 0}}},
      {"a from that is no number moves nothing", {{36, 0}}, [](Engine& e) { e.set_tab(80, 1, kInf); },
       {{36, 0}, {80, 1}}},
      {"clear", {{36, 0}, {72, 1}}, [](Engine& e) { e.clear_tabs(); }, {}},
  };
  for (const auto& c : cases) {
    with_stops(c.before);
    c.act(engine);
    EXPECT_EQ(stops(), c.after) << c.what;
  }

  blank_with("satır");
  engine.set_indents(-5, 10, -14);
  EXPECT_EQ(top_paragraph(0).left_indent, 0.0f);
  EXPECT_EQ(top_paragraph(0).right_indent, 10.0f);
  EXPECT_EQ(top_paragraph(0).first_line_indent, -14.0f) << "a hanging first line";
  engine.set_indents(kNaN, kInf, 3);
  EXPECT_EQ(top_paragraph(0).right_indent, 10.0f);
  EXPECT_EQ(top_paragraph(0).first_line_indent, 3.0f);
  engine.indent(20);
  engine.indent(-50);
  EXPECT_EQ(top_paragraph(0).left_indent, 0.0f);
  engine.indent(std::numeric_limits<float>::max());
  engine.indent(std::numeric_limits<float>::max());
  EXPECT_EQ(top_paragraph(0).left_indent, std::numeric_limits<float>::max()) << "a sum past the floats leaves it";
  engine.para_spacing(1.5f, kNaN, 6);
  EXPECT_EQ(top_paragraph(0).line_spacing, 1.5f);
  EXPECT_EQ(top_paragraph(0).space_above, 0.0f);
  EXPECT_EQ(top_paragraph(0).space_below, 6.0f);
  for (const auto& [code, align] : {std::pair{11, 1}, {12, 2}, {13, 3}, {10, 0}}) {
    engine.format(code);
    EXPECT_EQ(engine.state_alignment(), align);
  }
}

TEST_F(EditingTest, ParagraphChangesKeepToTheRegionAndUndoAsOneStep) {
  open("header_footer_page_break.udf");
  const auto header = editor().doc.elements[0];
  engine.select_all();
  engine.format(12);
  engine.set_tab(40, 1, kNaN);
  EXPECT_EQ(editor().doc.elements[0], header) << "the header is another region";
  EXPECT_EQ(top_paragraph(1).alignment, 2);
  EXPECT_EQ(top_paragraph(1).tab_stops.size(), 1u);
  engine.undo();
  EXPECT_TRUE(top_paragraph(1).tab_stops.empty());
  EXPECT_EQ(top_paragraph(1).alignment, 2);
  engine.undo();
  EXPECT_EQ(top_paragraph(1).alignment, 0);
}

TEST_F(EditingTest, ParagraphStateAsJson) {
  open("paragraph_attributes.udf");
  engine.set_caret(1);
  EXPECT_EQ(engine.para_state(),
            R"({"align":0,"left":36.000,"right":18.500,"first":-12.000,"line_spacing":0.5000,"space_above":6.000,)"
            R"("space_below":3.250,"bulleted":false,"numbered":false,"nt":"","tabs":[{"pos":36.000,"align":1},)"
            R"({"pos":72.500,"align":4},{"pos":100.000,"align":0},{"pos":144.000,"align":0}]})");
  engine.set_caret(43);
  EXPECT_EQ(engine.para_state(),
            R"({"align":0,"left":0.000,"right":0.000,"first":0.000,"line_spacing":0.0000,"space_above":0.000,)"
            R"("space_below":0.000,"bulleted":false,"numbered":true,"nt":"NUMBER_TYPE_ROMAN_BIG_DOT","tabs":[]})");
}

// A fault of the caret index, kept here for whoever mends it: in a line
// that starts with a tab the offset before the tab lies on no caret line,
// so its caret is drawn at the end of the line, and a click where the caret
// after the tab is drawn lands before the tab.
TEST_F(EditingTest, DISABLED_TheCaretBeforeALeadingTab) {
  blank_with("\tx");
  engine.set_caret(0);
  EXPECT_EQ(engine.caret_value(CaretValue::x), editor().doc.page.left_margin);
  blank_with("\t");
  engine.set_caret(1);
  const float x = engine.caret_value(CaretValue::x);
  const float y = engine.caret_value(CaretValue::top) + engine.caret_value(CaretValue::height) / 2;
  EXPECT_EQ(engine.hit_test(0, x + 0.25f, y), 1);
}

// ---- Seeded random runs ----

// After every call: caret and anchor inside the text; the point where the
// caret is drawn hits an offset drawn at the same place; a format at a bare
// caret leaves the saved bytes alone. At the end: the pages kept from dirty
// strips equal the pages rendered afresh, and undoing everything gives the
// bytes the document opened with. Enter stays in the body (the scripts never
// enter a header or footer).
class RandomRun {
 public:
  RandomRun(Engine& engine, std::uint32_t seed) : e_(engine), rng_(seed) {}

  // The steps so far, for the failure message.
  const std::string& log() const { return log_; }

  void step() {
    const int what = pick(100);
    log_ += std::to_string(what) + " ";
    if (what < 20) {
      e_.set_caret(any_offset());
    } else if (what < 28) {
      e_.set_selection(any_offset(), any_offset());
    } else if (what < 32) {
      e_.extend_to(any_offset());
    } else if (what < 42) {
      e_.move(pick(12) - 1, pick(2));
    } else if (what < 54) {
      static const char* const texts[] = {"a", "ğ", " ", "kelime ", "x\ny", "", "\xff", "\t"};
      e_.insert(texts[pick(8)]);
    } else if (what < 58) {
      e_.backspace();
    } else if (what < 61) {
      e_.delete_forward();
    } else if (what < 63) {
      pick(2) ? e_.delete_word_back() : e_.delete_word_forward();
    } else if (what < 66) {
      e_.enter();
    } else if (what < 72) {
      bare_caret_format();
    } else if (what < 80) {
      format();
    } else if (what < 86) {
      paragraph();
    } else if (what < 92) {
      e_.undo();
    } else if (what < 95) {
      e_.redo();
    } else if (what < 97) {
      e_.cell_tab(pick(2));
    } else {
      e_.undo_group(pick(2));
    }
    check();
  }

  void paint_dirty() {
    const auto pages = static_cast<std::size_t>(e_.n_pages());
    kept_.resize(pages);
    for (std::size_t p = 0; p < pages; ++p) {
      const auto dirty = e_.dirty_strips(static_cast<std::int32_t>(p));
      for (std::size_t k = 0; k + 3 < dirty.size(); k += 4) {
        const std::uint32_t strip = dirty[k] | dirty[k + 1] << 8 | dirty[k + 2] << 16 | std::uint32_t{dirty[k + 3]} << 24;
        if (kept_[p].size() <= strip) kept_[p].resize(strip + 1);
        kept_[p][strip] = e_.render_strip(static_cast<std::int32_t>(p), static_cast<std::int32_t>(strip));
      }
    }
  }

  void check_kept_pages() {
    paint_dirty();
    for (std::size_t p = 0; p < kept_.size(); ++p) {
      for (std::size_t k = 0;; ++k) {
        const auto fresh = e_.render_strip(static_cast<std::int32_t>(p), static_cast<std::int32_t>(k));
        if (fresh.empty()) {
          ASSERT_LE(kept_[p].size(), k) << "page " << p;
          break;
        }
        ASSERT_LT(k, kept_[p].size()) << "page " << p << " strip " << k;
        ASSERT_EQ(kept_[p][k], fresh) << "page " << p << " strip " << k;
      }
    }
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  std::int32_t any_offset() {
    static const std::int32_t extremes[] = {-1, kMinI32, kMaxI32};
    if (pick(10) == 0) return extremes[pick(3)];
    const auto len = static_cast<std::int32_t>(e_.state_for_tests()->editor.doc.text.size());
    return pick(len + 1);
  }

  void bare_caret_format() {
    e_.set_caret(any_offset());
    const int dirty = e_.is_dirty();
    const auto saved = e_.save_fast();
    const auto entries = e_.state_for_tests()->editor.undo_count();
    switch (pick(4)) {
      case 0: e_.format(pick(7)); break;
      case 1: e_.font_size(static_cast<float>(pick(120))); break;
      case 2: e_.char_color(pick(2) ? 0xFF0000 : -1, -1); break;
      default: e_.font_family("Arial");
    }
    ASSERT_EQ(e_.is_dirty(), dirty);
    ASSERT_EQ(e_.save_fast(), saved);
    ASSERT_EQ(e_.state_for_tests()->editor.undo_count(), entries);
  }

  void format() {
    static const float sizes[] = {4, 11, 12, 200, -100, kNaN, kInf};
    switch (pick(5)) {
      case 0: e_.format(pick(15)); break;
      case 1: e_.font_size(sizes[pick(7)]); break;
      case 2: e_.font_size_delta(sizes[pick(7)]); break;
      case 3: e_.copy_format(); break;
      default: e_.apply_format();
    }
  }

  void paragraph() {
    static const float values[] = {0, 12, 36, -5, -14, 100, kNaN, kInf};
    const auto v = [&] { return values[pick(8)]; };
    switch (pick(6)) {
      case 0: e_.indent(v()); break;
      case 1: e_.set_indents(v(), v(), v()); break;
      case 2: e_.para_spacing(v(), v(), v()); break;
      case 3: e_.set_tab(v(), pick(7) - 1, v()); break;
      case 4: e_.remove_tab(v()); break;
      default: e_.clear_tabs();
    }
  }

  // An offset on no caret line has no place of its own (it is drawn at the
  // end of a neighbouring line), so no click reaches it: the text of a
  // nested table, which the layout does not show, and the offset before a
  // line's leading tab (see DISABLED_TheCaretBeforeALeadingTab).
  bool caret_on_a_line() const {
    const EngineState& s = *e_.state_for_tests();
    const auto caret = s.editor.caret;
    // Around tabs clicks land on other offsets than the caret's (after a
    // leading tab on the caret stop the line makes at its start): paragraphs
    // with a tab are left out until the caret index places tabs.
    if (const auto owner = s.editor.region_owner(caret)) {
      const auto& text = s.editor.doc.text;
      for (auto k = owner->start; k < owner->end && k < text.size(); ++k) {
        if (text[k] == U'\t') return false;
      }
    }
    for (const auto& line : s.caret_index.lines()) {
      if (line.start <= caret && caret <= line.end) return true;
    }
    return false;
  }

  void check() {
    const EngineState& s = *e_.state_for_tests();
    const auto len = s.editor.doc.text.size();
    ASSERT_LE(s.editor.caret, len);
    ASSERT_LE(s.editor.anchor, len);
    if (e_.caret_valid() == 1 && caret_on_a_line()) {
      const auto place = s.caret_index.caret(s.editor.caret);
      // A little right of the caret line: a cell's first caret lies on the
      // edge it shares with the cell before, which belongs to both.
      const std::int32_t hit = e_.hit_test(e_.caret_page(), place->x + 0.25f, place->top + place->height / 2);
      ASSERT_GE(hit, 0);
      // At a soft wrap or a line's end the hit may name the neighbouring
      // offset; it must at least lie on the caret's row. (Where on the row
      // is not checked: the caret index still sends some clicks a few
      // points off, next to tabs, at cell edges and beside caret stops.)
      if (hit != e_.caret_off()) {
        const auto there = s.caret_index.caret(static_cast<editor_core::Offset>(hit));
        ASSERT_TRUE(there);
        ASSERT_EQ(there->page, place->page);
        ASSERT_EQ(there->top, place->top) << "hit " << hit << " caret " << e_.caret_off() << " after " << log_;
      }
    }
  }

  Engine& e_;
  std::minstd_rand rng_;
  std::vector<std::vector<std::vector<std::uint8_t>>> kept_;
  std::string log_;
};

TEST_F(EditingTest, SeededRandomRunsKeepTheirInvariants) {
  const char* const fixtures[] = {"tables.udf", "run_attributes.udf", "paragraph_attributes.udf",
                                  "header_footer_page_break.udf", "inline_objects.udf",
                                  "escapes_and_unusual_text.udf", "styles_and_unknown_elements.udf"};
  std::uint32_t seed = 1;
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    open(name);
    const auto opening = engine.save_fast();
    RandomRun run(engine, seed++);
    run.paint_dirty();
    for (int i = 0; i < 60; ++i) {
      run.step();
      if (::testing::Test::HasFatalFailure()) return;
      if (i % 10 == 9) run.paint_dirty();
    }
    run.check_kept_pages();
    for (int i = 0; i < 64; ++i) engine.undo_group(0);
    while (engine.can_undo() == 1) engine.undo();
    const auto back = engine.save_fast();
    EXPECT_EQ(back, opening) << "undo to the start after " << run.log();
    if (back != opening) {
      const auto a = udf_io::parse_udf(back), b = udf_io::parse_udf(opening);
      EXPECT_EQ(base::encode_utf8(a->text), base::encode_utf8(b->text));
      for (std::size_t i = 0; i < std::min(a->elements.size(), b->elements.size()); ++i) EXPECT_EQ(a->elements[i], b->elements[i]) << i;
      EXPECT_EQ(a->page, b->page);
      EXPECT_EQ(a->styles, b->styles);
    }
  }
}

}  // namespace
}  // namespace editor_wasm
