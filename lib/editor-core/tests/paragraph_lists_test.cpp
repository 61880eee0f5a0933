// Bullets and numbering kept in paragraph attributes: the toggles, the
// number style and the level, with their undo entries and refusals.
#include <gtest/gtest.h>

#include <cstdint>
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

// "ab\n" "cd\n" "ef\n": three paragraphs; `setup` shapes each.
udf_model::Document three(void (*setup)(std::size_t, Paragraph&) = nullptr) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"ab\n"}), t.para({U"cd\n"}), t.para({U"ef\n"})};
  if (setup != nullptr) {
    for (std::size_t i = 0; i < doc.elements.size(); ++i) setup(i, *doc.elements[i].paragraph());
  }
  return doc;
}

const Paragraph& para(const Editor& ed, std::size_t i) { return *ed.doc.elements[i].paragraph(); }

TEST(ParagraphLists, TogglesFlipEachParagraphByItsOwnState) {
  struct Case {
    const char* name;
    float left, hanging;
    bool bulleted_before;
    float left_after, hanging_after;  // after one toggle_bullet
    float left_off, hanging_off;      // after a second one
  };
  const std::vector<Case> cases = {
      {"plain", 0, 0, false, 36, 18, 0, 0},
      {"indented 72, no hanging", 72, 0, false, 72, 18, 0, 0},
      {"own hanging 10 kept", 0, 10, false, 0, 10, 0, 10},
      {"hanging 18.005 counts as list geometry", 50, 18.005f, true, 50, 18.005f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    udf_model::Document doc = three();
    Paragraph& p = *doc.elements[1].paragraph();
    p.left_indent = c.left;
    p.hanging = c.hanging;
    p.numbered = true;
    Editor ed(std::move(doc));
    ed.set_caret(4);
    if (c.bulleted_before) {
      // Already a bullet item: the first toggle switches it off.
      ed.change_paragraph(*ed.region_owner(4), [](Paragraph& q) { q.bulleted = true; q.numbered = false; });
      ed.toggle_bullet();
      EXPECT_FALSE(para(ed, 1).bulleted);
      EXPECT_EQ(para(ed, 1).left_indent, c.left_off);
      EXPECT_EQ(para(ed, 1).hanging, c.hanging_off);
      continue;
    }
    ed.toggle_bullet();
    EXPECT_TRUE(para(ed, 1).bulleted);
    EXPECT_FALSE(para(ed, 1).numbered);
    EXPECT_EQ(para(ed, 1).left_indent, c.left_after);
    EXPECT_EQ(para(ed, 1).hanging, c.hanging_after);
    ed.toggle_bullet();
    EXPECT_FALSE(para(ed, 1).bulleted);
    EXPECT_FALSE(para(ed, 1).numbered);  // switching off leaves the other flag alone
    EXPECT_EQ(para(ed, 1).left_indent, c.left_off);
    EXPECT_EQ(para(ed, 1).hanging, c.hanging_off);
    EXPECT_EQ(ed.undo_count(), 2u);
    EXPECT_EQ(check_invariants(ed), "");
  }

  // A selection over a bullet item and a plain paragraph swaps them; the
  // third paragraph, outside the selection, is untouched.
  Editor ed(three([](std::size_t i, Paragraph& p) {
    if (i == 0) {
      p.bulleted = true;
      p.left_indent = 36;
      p.hanging = 18;
    }
  }));
  ed.set_selection(1, 4);
  ed.toggle_bullet();
  EXPECT_FALSE(para(ed, 0).bulleted);
  EXPECT_EQ(para(ed, 0).left_indent, 0);
  EXPECT_TRUE(para(ed, 1).bulleted);
  EXPECT_FALSE(para(ed, 2).bulleted);

  // toggle_numbered on a bullet item: numbered, same indents.
  ed.set_caret(4);
  ed.toggle_numbered();
  EXPECT_TRUE(para(ed, 1).numbered);
  EXPECT_FALSE(para(ed, 1).bulleted);
  EXPECT_EQ(para(ed, 1).left_indent, 36);
  EXPECT_EQ(para(ed, 1).hanging, 18);
}

TEST(ParagraphLists, UndoEntriesEvenWithoutTarget) {
  // The header region with no header: no caret paragraph, still one entry
  // per toggle and number style, and the document is unchanged.
  Editor ed(three());
  const udf_model::Document before = ed.doc;
  ed.region = Editor::kRegionHeader;
  ed.toggle_bullet();
  ed.toggle_numbered();
  ed.set_list_number_type("NUMBER_TYPE_ROMAN_BIG_DOT");
  EXPECT_EQ(ed.undo_count(), 3u);
  EXPECT_EQ(ed.doc, before);
  EXPECT_TRUE(ed.dirty);
  EXPECT_EQ(ed.current_number_type(), "");
}

TEST(ParagraphLists, NumberTypeSetReadAndRemoved) {
  Editor ed(three([](std::size_t i, Paragraph& p) {
    if (i == 1) {
      p.bulleted = true;
      p.left_indent = 40;
      p.hanging = 5;
    }
  }));
  ed.set_caret(4);
  ed.set_list_number_type("NUMBER_TYPE_LETTER_SMALL_PARANTHESE");
  EXPECT_TRUE(para(ed, 1).numbered);
  EXPECT_FALSE(para(ed, 1).bulleted);
  EXPECT_EQ(para(ed, 1).left_indent, 40);  // indents untouched
  EXPECT_EQ(para(ed, 1).hanging, 5);
  EXPECT_EQ(ed.current_number_type(), "NUMBER_TYPE_LETTER_SMALL_PARANTHESE");
  ed.set_list_number_type("");
  EXPECT_EQ(para(ed, 1).attrs.count("NumberType"), 0u);
  EXPECT_EQ(ed.current_number_type(), "");
  ed.undo();
  EXPECT_EQ(ed.current_number_type(), "NUMBER_TYPE_LETTER_SMALL_PARANTHESE");
}

TEST(ParagraphLists, ChangeLevel) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* level;  // nullptr: no ListLevel
    std::int32_t delta;
    bool changed;
    const char* level_after;
    float left_after;
  };
  const std::vector<Case> cases = {
      {nullptr, 1, true, "2", 72},
      {"1", 1, true, "2", 72},
      {"6", 1, false, "6", 36},
      {"-3", -1, false, "-3", 36},      // below 1 counts as 1
      {"+3", -1, true, "2", 72},
      {"x", 2, true, "3", 108},         // not a number counts as 1
      {"99999999999", -1, false, "99999999999", 36},  // out of range counts as 1
      {"2147483647", kMax, true, "6", 216},  // 64-bit sum, clamped
      {"2147483647", kMin, true, "1", 36},
      {"3", kMin, true, "1", 36},
      {"3", kMax, true, "6", 216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.level ? c.level : "none") + " " + std::to_string(c.delta));
    Editor ed(three([](std::size_t i, Paragraph& p) {
      if (i == 1) {
        p.numbered = true;
        p.left_indent = 36;
      }
    }));
    if (c.level) ed.change_paragraph(*ed.region_owner(3), [&](Paragraph& p) { p.attrs["ListLevel"] = c.level; });
    ed.set_caret(3);
    const std::size_t entries = ed.undo_count();
    EXPECT_TRUE(ed.change_list_level(c.delta));
    EXPECT_EQ(ed.undo_count(), entries + (c.changed ? 1 : 0));
    const auto it = para(ed, 1).attrs.find("ListLevel");
    EXPECT_EQ(it == para(ed, 1).attrs.end() ? std::string("none") : it->second,
              c.level_after ? c.level_after : "none");
    EXPECT_EQ(para(ed, 1).left_indent, c.left_after);
    if (c.changed) {
      EXPECT_EQ(para(ed, 1).hanging, 18);
    }
    EXPECT_EQ(check_invariants(ed), "");
  }

  // Refusals: not at the paragraph start, not a list item, no paragraph.
  Editor ed(three([](std::size_t i, Paragraph& p) { p.numbered = i == 1; }));
  ed.set_caret(4);
  EXPECT_FALSE(ed.change_list_level(1));
  ed.set_caret(0);
  EXPECT_FALSE(ed.change_list_level(1));
  ed.region = Editor::kRegionFooter;
  EXPECT_FALSE(ed.change_list_level(1));
  EXPECT_EQ(ed.undo_count(), 0u);
}

}  // namespace
