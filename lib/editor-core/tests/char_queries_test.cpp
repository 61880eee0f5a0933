// The ribbon's state questions: flags and size over the selected runs, the
// style at the caret, the caret paragraph's properties in every region, and
// the format painter's description.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "build.h"
#include "editor_core/char_queries.h"
#include "editor_core/editor.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using udf_model::CharStyle;

CharStyle bold() {
  CharStyle s;
  s.bold = true;
  return s;
}
CharStyle sized(float pt) {
  CharStyle s;
  s.size = pt;
  return s;
}

// "ab" + "cd" + "\n" in one paragraph, the runs styled as given, then an
// empty run-less paragraph.
udf_model::Document two_runs(CharStyle first, CharStyle second) {
  udf_model::Document doc = bare();
  doc.text = U"abcd\n\n";
  doc.elements.push_back(paragraph_of({run_at(0, 2, std::move(first)), run_at(2, 3, std::move(second))}));
  doc.elements.push_back(Element{Paragraph{}});
  return doc;
}

TEST(CharQueries, FlagsHoldOnlyWhenEverySelectedRunHasThem) {
  Editor ed(two_runs(bold(), {}));
  ed.set_selection(0, 4);
  EXPECT_FALSE(ed.selection_all_bold());
  ed.set_selection(0, 2);
  EXPECT_TRUE(ed.selection_all_bold());
  // A run touched at its edge only does not count.
  ed.set_selection(1, 2);
  EXPECT_TRUE(ed.selection_all_bold());
  ed.apply_char_style_range(0, 4, [](CharStyle& s) { s.bold = true; });
  ed.set_selection(0, 4);
  EXPECT_TRUE(ed.selection_all_bold());
  EXPECT_FALSE(ed.selection_all_italic());

  // Only the run-less paragraph's made-up position: no run, no answer.
  ed.set_selection(5, 6);
  EXPECT_FALSE(ed.selection_all_bold());
  EXPECT_EQ(ed.selection_size_pt(), std::nullopt);

  // An empty selection asks the typing style first, then the run before.
  ed.set_caret(4);
  ed.typing_style = CharStyle{};
  ed.typing_style->italic = true;
  EXPECT_TRUE(ed.selection_all_italic());
  EXPECT_FALSE(ed.selection_all_bold());
}

TEST(CharQueries, EachFlagReadsItsOwnField) {
  const struct {
    bool CharStyle::*field;
    bool (Editor::*query)() const;
  } cases[] = {
      {&CharStyle::bold, &Editor::selection_all_bold},
      {&CharStyle::italic, &Editor::selection_all_italic},
      {&CharStyle::underline, &Editor::selection_all_underline},
      {&CharStyle::strikethrough, &Editor::selection_all_strike},
      {&CharStyle::superscript, &Editor::selection_all_superscript},
      {&CharStyle::subscript, &Editor::selection_all_subscript},
  };
  for (const auto& c : cases) {
    CharStyle on;
    on.*c.field = true;
    Editor ed(two_runs(on, on));
    ed.set_selection(0, 4);
    EXPECT_TRUE((ed.*c.query)());
    ed.apply_char_style_range(3, 4, [&](CharStyle& s) { s.*c.field = false; });
    ed.set_selection(0, 4);
    EXPECT_FALSE((ed.*c.query)());
    ed.set_caret(1);
    EXPECT_TRUE((ed.*c.query)());
  }
}

TEST(CharQueries, SizeIsOneWithinAHundredthOfAPoint) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float first, second;
    std::optional<float> size;
  } cases[] = {
      {12.0f, 12.0f, 12.0f}, {12.0f, 12.005f, 12.0f}, {12.0f, 12.5f, std::nullopt},
      {12.0f, 11.98f, std::nullopt}, {12.0f, nan, std::nullopt},
  };
  for (const auto& c : cases) {
    Editor ed(two_runs(sized(c.first), sized(c.second)));
    ed.set_selection(0, 4);
    EXPECT_EQ(ed.selection_size_pt(), c.size) << c.first << " with " << c.second;
  }
  Editor ed(two_runs(sized(9.0f), sized(14.0f)));
  ed.set_caret(3);
  EXPECT_EQ(ed.selection_size_pt(), 14.0f);
}

TEST(CharQueries, CaretStyleIsTheCharacterBeforeTheCaret) {
  Editor ed(two_runs(sized(9.0f), sized(14.0f)));
  const struct {
    Offset caret;
    float size;
  } cases[] = {{0, 9.0f}, {1, 9.0f}, {2, 9.0f}, {3, 14.0f}, {4, 14.0f}};
  for (const auto& c : cases) {
    ed.set_caret(c.caret);
    EXPECT_EQ(ed.effective_caret_style().size, c.size) << c.caret;
    EXPECT_EQ(ed.caret_char_style(), ed.effective_caret_style());
  }
  // No run at all: the default style.
  udf_model::Document doc = bare();
  doc.text = U"\n";
  doc.elements.push_back(Element{Paragraph{}});
  Editor empty(std::move(doc));
  EXPECT_EQ(empty.effective_caret_style(), CharStyle::default_style());
}

TEST(CharQueries, ParagraphStyleFollowsTheCaretRegion) {
  udf_model::Document doc = bare();
  Text t(doc);
  Element header_para = t.para({U"H\n"});
  std::get<Paragraph>(header_para.node).alignment = Paragraph::kAlignRight;
  doc.elements.push_back(container("header", {std::move(header_para)}));
  Element body = t.para({U"B\n"});
  auto& body_para = std::get<Paragraph>(body.node);
  body_para.alignment = Paragraph::kAlignCentre;
  body_para.left_indent = 18.0f;
  body_para.tab_stops.push_back(udf_model::TabStop{});
  body_para.attrs.emplace("resolver", "hvl-default");
  doc.elements.push_back(std::move(body));
  Editor ed(std::move(doc));

  ed.set_caret(2);
  const Paragraph style = ed.current_paragraph_style();
  EXPECT_EQ(style.alignment, Paragraph::kAlignCentre);
  EXPECT_EQ(style.left_indent, 18.0f);
  EXPECT_EQ(style.tab_stops.size(), 1u);
  EXPECT_TRUE(style.inlines.empty());
  EXPECT_TRUE(style.attrs.empty());
  ASSERT_TRUE(ed.enter_region(Editor::kRegionHeader, 0));
  EXPECT_EQ(ed.current_alignment(), Paragraph::kAlignRight);
  // A caret in a region with no paragraph: the default.
  ed.region = Editor::kRegionFooter;
  EXPECT_EQ(ed.current_paragraph_style(), Paragraph{});
  EXPECT_EQ(ed.current_alignment(), 0);
}

// The caret paragraph is the last paragraph span starting at or before the
// caret, also where the tree's ranges overlap or come unsorted, in a table
// and in an empty paragraph.
TEST(CharQueries, ParagraphStyleIsTheLastSpanStartingAtTheCaret) {
  const auto aligned = [](std::vector<udf_model::Inline> inlines, std::uint8_t alignment) {
    Element e = paragraph_of(std::move(inlines));
    std::get<Paragraph>(e.node).alignment = alignment;
    return e;
  };
  const struct {
    const char* name;
    std::vector<Element> elements;
    Offset caret;
    std::uint8_t alignment;
  } cases[] = {
      // The second starts inside the first: it owns the caret.
      {"overlap", {aligned({run_at(0, 7)}, 0), aligned({run_at(1, 2)}, Paragraph::kAlignCentre)}, 4,
       Paragraph::kAlignCentre},
      // Unsorted: the later one starting before the caret owns it.
      {"unsorted", {aligned({run_at(4, 3)}, Paragraph::kAlignRight), aligned({run_at(0, 4)}, 0)}, 5, 0},
      {"in order", {aligned({run_at(0, 4)}, Paragraph::kAlignRight), aligned({run_at(4, 3)}, 0)}, 3,
       Paragraph::kAlignRight},
      {"next start", {aligned({run_at(0, 4)}, Paragraph::kAlignRight), aligned({run_at(4, 3)}, 0)}, 4, 0},
      // An empty paragraph after the text owns the position after it.
      {"empty", {aligned({run_at(0, 7)}, 0), aligned({}, Paragraph::kAlignCentre)}, 7, Paragraph::kAlignCentre},
      // A table cell's paragraph.
      {"cell", {table_of({{{aligned({run_at(0, 7)}, Paragraph::kAlignRight)}}})}, 2, Paragraph::kAlignRight},
  };
  for (const auto& c : cases) {
    udf_model::Document doc = bare();
    doc.text = U"abcdef\n\n";
    doc.elements = c.elements;
    Editor ed(std::move(doc));
    ed.caret = ed.anchor = c.caret;
    EXPECT_EQ(ed.current_alignment(), c.alignment) << c.name;
  }
}

TEST(CharQueries, Description) {
  CharStyle arial;
  arial.family = "Arial";
  arial.size = 14.0f;
  arial.bold = true;
  arial.underline = true;
  arial.foreground = udf_model::Color(0xFF0000);
  CharStyle all = arial;
  all.italic = all.strikethrough = all.superscript = true;
  all.foreground = udf_model::Color(0x00000A);
  CharStyle odd;
  odd.size = 11.9f;
  odd.background = udf_model::Color(0x123456);
  CharStyle nan;
  nan.size = std::numeric_limits<float>::quiet_NaN();
  CharStyle huge;
  huge.size = 1e30f;
  const struct {
    CharStyle style;
    const char* text;
  } cases[] = {
      {CharStyle{}, "Times New Roman · 12 pt"},
      {arial, "Arial · 14 pt · Kalın · Altı çizili · renk #FF0000"},
      {all, "Arial · 14 pt · Kalın · İtalik · Altı çizili · Üstü çizili · renk #00000A"},
      {odd, "Times New Roman · 11 pt"},
      {nan, "Times New Roman · 0 pt"},
      {huge, "Times New Roman · 2147483647 pt"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_char_style(c.style), c.text);
}

}  // namespace
