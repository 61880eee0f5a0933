// Text lists edited through their marker text: applying and clearing
// formats, levels by Tab, renumbering, Enter continuing or ending a list
// and Backspace on a marker, with the undo entries each leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using text_list::ListFormat;
using text_list::ListKind;

struct Line {
  std::u32string text;  // with its newline
  float left = 0;       // left indent (18 a level)
};

// One top-level paragraph of one run per line; list lines get hanging 18.
Editor editor_of(const std::vector<Line>& lines) {
  udf_model::Document doc = bare();
  Text t(doc);
  for (const Line& l : lines) {
    Element e = t.para({l.text});
    e.paragraph()->left_indent = l.left;
    if (l.left != 0) e.paragraph()->hanging = 18;
    doc.elements.push_back(std::move(e));
  }
  return Editor(std::move(doc));
}

const Paragraph& para(const Editor& ed, std::size_t i) { return *ed.doc.elements[i].paragraph(); }

#define EXPECT_SOUND(ed) EXPECT_EQ(check_invariants(ed), "")

TEST(TextListEditing, ApplyToggleAndReplaceFormats) {
  Editor ed = editor_of({{U"ab\n"}, {U"cd\n"}, {U"ef\n"}});
  const std::u32string plain = ed.doc.text;
  ed.set_selection(1, 7);
  EXPECT_EQ(ed.insert_text_list(true), 3u);
  EXPECT_EQ(ed.doc.text, U"1.\tab\n2.\tcd\n3.\tef\n");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(para(ed, i).left_indent, 18);
    EXPECT_EQ(para(ed, i).hanging, 18);
    ASSERT_EQ(para(ed, i).tab_stops.size(), 1u);
    EXPECT_EQ(para(ed, i).tab_stops[0].position, 18);
  }
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_SOUND(ed);

  // Lower letters with ")" replace the markers.
  ed.set_selection(0, ed.doc.text.size() - 1);
  EXPECT_EQ(ed.insert_text_list_fmt(ListFormat{U')', ListKind{ListKind::LowerAlpha, 0}}), 3u);
  EXPECT_EQ(ed.doc.text, U"a)\tab\nb)\tcd\nc)\tef\n");
  EXPECT_SOUND(ed);

  // The same format again toggles the list off: markers, indents and the
  // tab stop go.
  ed.set_selection(0, ed.doc.text.size() - 1);
  EXPECT_EQ(ed.insert_text_list_fmt(ListFormat{U')', ListKind{ListKind::LowerAlpha, 0}}), 3u);
  EXPECT_EQ(ed.doc.text, plain);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(para(ed, i).left_indent, 0);
    EXPECT_EQ(para(ed, i).hanging, 0);
    EXPECT_TRUE(para(ed, i).tab_stops.empty());
  }
  EXPECT_EQ(ed.undo_count(), 3u);

  // Nothing to clear: 0, no entry.
  EXPECT_EQ(ed.clear_text_list(), 0u);
  EXPECT_EQ(ed.undo_count(), 3u);

  // Undo walks back through the three states.
  ed.undo();
  EXPECT_EQ(ed.doc.text, U"a)\tab\nb)\tcd\nc)\tef\n");
  ed.undo();
  ed.undo();
  EXPECT_EQ(ed.doc.text, plain);
  EXPECT_SOUND(ed);
}

TEST(TextListEditing, TabLevelsAndRenumbering) {
  Editor ed = editor_of({{U"1.\ta\n", 18}, {U"2.\tb\n", 18}, {U"3.\tc\n", 18}});
  ed.set_caret(5);  // start of the second item
  EXPECT_TRUE(ed.text_list_indent(1));
  EXPECT_EQ(ed.doc.text, U"1.\ta\n1.1.\tb\n2.\tc\n");
  EXPECT_EQ(para(ed, 1).left_indent, 36);
  EXPECT_EQ(ed.caret, 10u);  // after the new marker
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_SOUND(ed);

  // Shift+Tab at level 1 is swallowed; Tab at level 4 falls through.
  ed.set_caret(0);
  EXPECT_TRUE(ed.text_list_indent(-1));
  EXPECT_EQ(ed.undo_count(), 1u);
  Editor deep = editor_of({{U"1.\ta\n", 72}});
  deep.set_caret(3);
  EXPECT_FALSE(deep.text_list_indent(1));
  // Not at the start nor right after the marker: not for the list.
  deep.set_caret(4);
  EXPECT_FALSE(deep.text_list_indent(-1));
  EXPECT_EQ(deep.undo_count(), 0u);

  // Bullets "•" take their level's bullet.
  Editor bullets = editor_of({{U"•\ta\n", 18}, {U"•\tb\n", 36}, {U"•\tc\n", 54}});
  bullets.renumber_text_list(0);
  EXPECT_EQ(bullets.doc.text, U"•\ta\n◦\tb\n■\tc\n");
}

TEST(TextListEditing, LevelsFromHostileIndents) {
  // NaN counts as level 1; +inf and huge values saturate to level 4,
  // -inf to level 1.
  struct Case {
    float left;
    std::int32_t delta;
    bool consumed;
    float left_after;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {std::nanf(""), 1, true, 36},  {inf, 1, false, inf},   {3.4e38f, -1, true, 54},
      {-inf, -1, true, -inf},        {-inf, 1, true, 36},    {18, std::numeric_limits<std::int32_t>::max(), true, 72},
      {72, std::numeric_limits<std::int32_t>::min(), true, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.delta));
    Editor ed = editor_of({{U"1.\ta\n", c.left}});
    ed.set_caret(0);
    EXPECT_EQ(ed.text_list_indent(c.delta), c.consumed);
    EXPECT_EQ(para(ed, 0).left_indent, c.left_after);
    EXPECT_SOUND(ed);
  }
  // Backspace on a selected marker with a NaN indent removes it as level 1.
  Editor ed = editor_of({{U"1.\ta\n", std::nanf("")}});
  ed.set_selection(0, 3);
  ed.backspace();
  EXPECT_EQ(ed.doc.text, U"a\n");
}

TEST(TextListEditing, EnterContinuesEndsOrLiftsTheList) {
  // Enter after "2.→cd" continues with 3. and renumbers the old 3. to 4.,
  // all in the Enter's one undo entry.
  Editor ed = editor_of({{U"1.\tab\n", 18}, {U"2.\tcd\n", 18}, {U"3.\tef\n", 18}});
  const std::u32string before = ed.doc.text;
  ed.set_caret(11);
  ed.press_enter();
  EXPECT_TRUE(ed.continue_text_list());
  EXPECT_EQ(ed.doc.text, U"1.\tab\n2.\tcd\n3.\t\n4.\tef\n");
  EXPECT_EQ(para(ed, 2).left_indent, 18);
  EXPECT_EQ(para(ed, 2).hanging, 18);
  EXPECT_EQ(ed.caret, 15u);
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_SOUND(ed);

  // Enter again on the now empty level-1 item ends the list: marker gone,
  // two empty paragraphs, the caret in the second.
  ed.press_enter();
  EXPECT_TRUE(ed.continue_text_list());
  EXPECT_EQ(ed.doc.text, U"1.\tab\n2.\tcd\n\n\n4.\tef\n");
  EXPECT_EQ(para(ed, 2).left_indent, 0);
  EXPECT_EQ(para(ed, 3).left_indent, 0);
  EXPECT_EQ(ed.caret, 13u);
  EXPECT_EQ(ed.undo_count(), 2u);
  EXPECT_SOUND(ed);
  ed.undo();
  ed.undo();
  EXPECT_EQ(ed.doc.text, before);

  // An empty level-2 item moves up to level 1 instead.
  Editor lift = editor_of({{U"1.\tab\n", 18}, {U"1.1.\t\n", 36}});
  lift.set_caret(11);
  lift.press_enter();
  EXPECT_TRUE(lift.continue_text_list());
  EXPECT_EQ(lift.doc.text, U"1.\tab\n2.\t\n");
  EXPECT_EQ(para(lift, 1).left_indent, 18);
  EXPECT_EQ(lift.doc.elements.size(), 2u);
  EXPECT_EQ(lift.undo_count(), 1u);
  EXPECT_SOUND(lift);

  // Not after an item: nothing.
  Editor plain = editor_of({{U"ab\n"}, {U"cd\n"}});
  plain.set_caret(2);
  plain.press_enter();
  EXPECT_FALSE(plain.continue_text_list());
}

TEST(TextListEditing, BackspaceOnAMarker) {
  Editor ed = editor_of({{U"1.\ta\n", 18}, {U"2.\tb\n", 18}, {U"3.\tc\n", 18}});
  ed.set_caret(3);
  ed.backspace();  // selects the marker, no undo entry
  EXPECT_EQ(ed.anchor, 3u);
  EXPECT_EQ(ed.caret, 0u);
  EXPECT_EQ(ed.undo_count(), 0u);
  ed.backspace();  // removes it; the rest renumbers from 1
  EXPECT_EQ(ed.doc.text, U"a\n1.\tb\n2.\tc\n");
  EXPECT_EQ(para(ed, 0).left_indent, 0);
  EXPECT_EQ(ed.caret, 0u);
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_SOUND(ed);

  // On a level-3 item the second Backspace moves it to level 2.
  Editor deep = editor_of({{U"1.\ta\n", 18}, {U"1.1.\tb\n", 36}, {U"1.1.1.\tc\n", 54}});
  deep.set_caret(19);
  deep.backspace();
  deep.backspace();
  EXPECT_EQ(deep.doc.text, U"1.\ta\n1.1.\tb\n1.2.\tc\n");
  EXPECT_EQ(para(deep, 2).left_indent, 36);
  EXPECT_EQ(deep.undo_count(), 1u);

  // Delete with the marker selected behaves the same; Delete with the caret
  // after a marker deletes the next character.
  Editor del = editor_of({{U"1.\ta\n", 18}, {U"2.\tb\n", 18}});
  del.set_caret(3);
  del.delete_forward();
  EXPECT_EQ(del.doc.text, U"1.\t\n2.\tb\n");
  del.set_selection(0, 3);
  del.delete_forward();
  EXPECT_EQ(del.doc.text, U"\n1.\tb\n");
  EXPECT_SOUND(del);
}

}  // namespace
