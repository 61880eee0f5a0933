// Converting lists between marker text and paragraph attributes, both ways,
// and the typing shortcut that makes a list item from "1. " or "- ".
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "udf_io/write.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;

// Drives the list conversions on small documents and compares text, attributes, indents, caret and
// undo count with fixed expectations. Line describes one paragraph and editor_of turns a row of
// them into an Editor, while para and attr read the result back by index and key.
// convert_all_lists(false) turns marker text into attributes, convert_all_lists(true) does the
// reverse, and both return how many paragraphs they converted. The paste test needs no Editor: it
// hands a single Paragraph to apply_paste_list.
struct Line {
  std::u32string text;
  float left = 0;
  bool bulleted = false, numbered = false;
  std::string number_type = {}, level = {};
};

Editor editor_of(const std::vector<Line>& lines) {
  udf_model::Document doc = bare();
  Text t(doc);
  for (const Line& l : lines) {
    Element e = t.para({l.text});
    Paragraph& p = *e.paragraph();
    p.left_indent = l.left;
    p.bulleted = l.bulleted;
    p.numbered = l.numbered;
    // An empty string in Line stands for a missing attribute, so nothing is stored; ListLevel
    // below follows the same rule.
    if (!l.number_type.empty()) p.attrs["NumberType"] = l.number_type;
    if (!l.level.empty()) p.attrs["ListLevel"] = l.level;
    doc.elements.push_back(std::move(e));
  }
  return Editor(std::move(doc));
}

const Paragraph& para(const Editor& ed, std::size_t i) { return *ed.doc.elements[i].paragraph(); }
// Gives "-" for an absent key, so a row expecting "-" asserts that the attribute is missing, not
// that it is blank.
std::string attr(const Paragraph& p, const char* key) {
  const auto it = p.attrs.find(key);
  return it == p.attrs.end() ? "-" : it->second;
}

TEST(ListConversion, TextToAttributes) {
  struct Case {
    const char* name;
    Line line;
    bool bulleted;
    std::string number_type = {}, level = {};
    float left;
  };
  // A level is 18 wide: 36 / 18 gives ListLevel 2 and 54 / 18 gives 3. Level 1 writes no
  // ListLevel, and "1." no NumberType. The level stops at 4, so the huge indent comes back as 4 *
  // 18 = 72.
  const std::vector<Case> cases = {
      {"1.", {U"1.\tx\n", 18}, false, "-", "-", 18},
      {"1.2. at level 2", {U"1.2.\tx\n", 36}, false, "NUMBER_TYPE_NUMBER_DOT_3", "2", 36},
      {"b)", {U"b)\tx\n", 18}, false, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE", "-", 18},
      {"bullet at level 3", {U"\u25A0\tx\n", 54}, true, "-", "3", 54},
      {"huge indent saturates to 4", {U"1.\tx\n", 3.4e38f}, false, "-", "4", 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed = editor_of({c.line});
    EXPECT_EQ(ed.convert_all_lists(false), 1u);
    EXPECT_EQ(ed.doc.text, U"x\n");
    EXPECT_EQ(para(ed, 0).bulleted, c.bulleted);
    EXPECT_EQ(para(ed, 0).numbered, !c.bulleted);
    EXPECT_EQ(attr(para(ed, 0), "NumberType"), c.number_type);
    EXPECT_EQ(attr(para(ed, 0), "ListLevel"), c.level);
    EXPECT_EQ(para(ed, 0).left_indent, c.left);
    EXPECT_EQ(para(ed, 0).hanging, 18);
    EXPECT_EQ(ed.undo_count(), 1u);
    EXPECT_EQ(check_invariants(ed), "");
  }
}

TEST(ListConversion, AttributesToTextRenumbersEachList) {
  Editor ed = editor_of({{U"a\n", 0, false, true, "NUMBER_TYPE_ROMAN_BIG_PARANTHESE", "2"},
                         {U"b\n", 0, false, true, "NUMBER_TYPE_ROMAN_BIG_PARANTHESE", "2"},
                         {U"plain\n"},
                         {U"c\n", 0, false, true},
                         {U"d\n", 0, false, true},
                         {U"e\n", 0, true, false}});
  ed.set_caret(12);  // on "d"'s first character
  EXPECT_EQ(ed.convert_all_lists(true), 5u);
  // "plain" ends the first list, so "c" starts again at 1, and without a NumberType it takes the
  // "1." form. The new markers push "d" from offset 12 to 25, and the caret must move along with
  // it.
  EXPECT_EQ(ed.doc.text, U"I)\ta\nII)\tb\nplain\n1.\tc\n2.\td\n\u2022\te\n");
  // Level 2 survives only as the indent, 2 * 18 = 36, once the attributes are gone.
  EXPECT_EQ(para(ed, 0).left_indent, 36);
  EXPECT_EQ(attr(para(ed, 0), "NumberType"), "-");
  EXPECT_FALSE(para(ed, 0).numbered);
  EXPECT_EQ(ed.doc.text[ed.caret], U'd');
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_EQ(check_invariants(ed), "");

  // And back: the caret still on "d"; a second pass converts nothing.
  EXPECT_EQ(ed.convert_all_lists(false), 5u);
  EXPECT_EQ(ed.doc.text[ed.caret], U'd');
  EXPECT_EQ(ed.convert_all_lists(false), 0u);
  EXPECT_EQ(ed.undo_count(), 2u);
}

TEST(ListConversion, ListLevelIsReadAsAnUnsignedNumber) {
  // One leading plus is accepted, so "+3" gives 3 * 18 = 54. Text that is not a plain number
  // counts as level 1, as do 0 and a missing attribute. Levels above 4 are capped at 72, and a
  // number too long for an integer type ends there too instead of falling back to 18.
  const std::vector<std::pair<std::string, float>> cases = {
      {"", 18},   {"0", 18},  {"1", 18},     {"+3", 54},  {"++3", 18}, {"-3", 18},
      {"3a", 18}, {"+", 18},  {"2", 36},     {"4", 72},   {"6", 72},   {"99999999999999999999999", 72},
  };
  for (const auto& [level, left] : cases) {
    SCOPED_TRACE(level);
    Editor ed = editor_of({{U"a\n", 0, false, true, "", level}});
    ASSERT_EQ(ed.convert_all_lists(true), 1u);
    EXPECT_EQ(para(ed, 0).left_indent, left);
    EXPECT_EQ(attr(para(ed, 0), "ListLevel"), "-");
  }
}

TEST(ListConversion, RoundTripOfTextListsKeepsTheBytes) {
  Editor ed = editor_of({{U"ab\n"}, {U"cd\n"}, {U"ef\n"}, {U"gh\n"}});
  // The paragraphs are three characters long, so offset 10 lies in the fourth (9 to 11) and all
  // four become items.
  ed.set_selection(0, 10);
  ed.insert_text_list(false);
  ed.set_caret(5);  // the second item's start
  ASSERT_TRUE(ed.text_list_indent(1));
  const std::string before = udf_io::write::write_content_xml(ed.doc);
  ASSERT_EQ(ed.convert_all_lists(false), 4u);
  ASSERT_EQ(ed.convert_all_lists(true), 4u);
  EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
}

TEST(ListConversion, Autocorrect) {
  struct Case {
    std::u32string typed;
    bool made, bulleted;
  };
  // The shortcut takes fewer forms than the conversion, which accepts "b)": letters and a closing
  // parenthesis are refused here. "x1. " fails because the marker does not open the paragraph, and
  // "1." because no space follows.
  const std::vector<Case> cases = {
      {U"1. ", true, false}, {U"12. ", true, false}, {U"- ", true, true},  {U"* ", true, true},
      {U"\u2022 ", true, true}, {U"1) ", false, false}, {U"a. ", false, false}, {U"x1. ", false, false},
      {U"1.", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    Editor ed = editor_of({{U"\n"}, {U"z\n"}});
    ed.set_caret(0);
    ed.insert(c.typed);
    // Counted after the typing, so that only an entry added by the correction itself shows below.
    const std::size_t entries = ed.undo_count();
    EXPECT_EQ(ed.autocorrect_list_at_caret(), c.made);
    EXPECT_EQ(ed.undo_count(), entries + (c.made ? 1 : 0));
    if (c.made) {
      EXPECT_EQ(ed.doc.text, U"\nz\n");
      EXPECT_EQ(para(ed, 0).bulleted, c.bulleted);
      EXPECT_EQ(para(ed, 0).numbered, !c.bulleted);
      EXPECT_EQ(para(ed, 0).left_indent, 36);
      EXPECT_EQ(para(ed, 0).hanging, 18);
      EXPECT_EQ(ed.caret, 0u);
    }
    EXPECT_EQ(check_invariants(ed), "");
  }
}

TEST(ListConversion, PastedParagraphsTakeTheirListForm) {
  struct Case {
    std::u32string code;
    // 0 and 1 leave no ListLevel, 2 to 4 are stored as they are, and anything higher becomes "4",
    // up to the type's maximum of 255.
    std::uint8_t level;
    bool bulleted, numbered;
    const char* number_type;  // nullptr: the attribute is absent
    const char* list_level;
  };
  const std::vector<Case> cases = {
      {U"1.", 0, false, true, nullptr, nullptr},
      {U"1)", 1, false, true, "NUMBER_TYPE_NUMBER_PARANTHESE", nullptr},
      {U"i)", 2, false, true, "NUMBER_TYPE_ROMAN_SMALL_PARANTHESE", "2"},
      {U"A.", 4, false, true, "NUMBER_TYPE_CHAR_BIG_DOT", "4"},
      {U"a)", 9, false, true, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE", "4"},
      {U"I.", 255, false, true, "NUMBER_TYPE_ROMAN_BIG_DOT", "4"},
      // A bullet keeps whatever NumberType the paragraph had.
      {U"\u2022", 3, true, false, "NUMBER_TYPE_OLD", "3"},
      {U"\u25BA", 1, true, false, "NUMBER_TYPE_OLD", nullptr},
      // Not a code: the default numbering.
      {U"", 0, false, true, nullptr, nullptr},
      {U"2.", 2, false, true, nullptr, "2"},
      {U"\u2022\u2022", 1, false, true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code.begin(), c.code.end()) + " " + std::to_string(c.level));
    Paragraph p;
    // Starting from the opposite flags makes a flag that was merely left untouched fail the row;
    // the old attributes below do the same for values that should be replaced or removed.
    p.bulleted = !c.bulleted;
    p.numbered = !c.numbered;
    p.attrs.insert_or_assign("NumberType", "NUMBER_TYPE_OLD");
    p.attrs.insert_or_assign("ListLevel", "6");
    p.attrs.insert_or_assign("Other", "kept");
    apply_paste_list(p, c.code, c.level);
    EXPECT_EQ(p.bulleted, c.bulleted);
    EXPECT_EQ(p.numbered, c.numbered);
    const auto get = [&](const char* key) -> std::optional<std::string> {
      const auto it = p.attrs.find(key);
      return it == p.attrs.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(get("NumberType"), c.number_type ? std::optional<std::string>(c.number_type) : std::nullopt);
    EXPECT_EQ(get("ListLevel"), c.list_level ? std::optional<std::string>(c.list_level) : std::nullopt);
    EXPECT_EQ(get("Other"), std::optional<std::string>("kept"));
  }
}

}  // namespace
