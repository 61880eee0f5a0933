// Case change: the Turkish title and sentence rules, every mode on plain
// text, the same-length edit that keeps runs and selection, and the
// length-changing edit that keeps styles, newlines and objects.
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "build.h"
#include "editor_core/case_change.h"
#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "ribbon_cases.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using udf_model::CharStyle;

TEST(CaseChange, MappingsByMode) {
  // ADD_FAILURE is not fatal, so reporting one mismatch does not by itself end the test.
  editor_core_cases::check_mode_examples([](const std::string& mismatch) { ADD_FAILURE() << mismatch; });
}

// One paragraph per text, each covered by one run of the given size.
udf_model::Document sized_paragraphs(std::initializer_list<std::pair<std::u32string_view, float>> texts) {
  udf_model::Document doc = bare();
  for (const auto& [text, size] : texts) {
    CharStyle style;
    style.size = size;
    // The run's start is the text length before this piece, so the append must come after it. With
    // the pieces "aß\n" and "ßb\n" the runs cover [0, 3) and [3, 6), newlines included.
    doc.elements.push_back(paragraph_of({run_at(doc.text.size(), text.size(), style)}));
    doc.text.append(text);
  }
  return doc;
}

TEST(CaseChange, SameLengthKeepsRunsAndSelection) {
  Editor ed(sized_paragraphs({{U"istanbul\n", 10.0f}, {U"ılık\n", 14.0f}}));
  const auto elements = ed.doc.elements;
  // A backward selection over [2, 11), which is "tanbul\nıl": it starts inside the first paragraph
  // and ends inside the second. The anchor and caret checks below also prove that its direction
  // survives the edit.
  ed.set_selection(11, 2);
  ed.change_case(0);
  EXPECT_EQ(ed.doc.text, U"isTANBUL\nILık\n");
  EXPECT_EQ(ed.doc.elements, elements);
  EXPECT_EQ(ed.anchor, 11u);
  EXPECT_EQ(ed.caret, 2u);
  EXPECT_TRUE(ed.dirty);
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_EQ(editor_core::testing::check_invariants(ed), "");

  // Nothing to change: no entry.
  ed.change_case(0);
  EXPECT_EQ(ed.undo_count(), 1u);
  // With only a caret there is nothing selected to change, so this mode adds no undo entry either.
  ed.set_caret(3);
  ed.change_case(1);
  EXPECT_EQ(ed.undo_count(), 1u);

  ed.undo();
  EXPECT_EQ(ed.doc.text, U"istanbul\nılık\n");
}

TEST(CaseChange, LengthChangeKeepsStylesAndNewlinesAndExtendsTheSelection) {
  Editor ed(sized_paragraphs({{U"aß\n", 10.0f}, {U"ßb\n", 14.0f}}));
  const auto before = ed.capture();
  // Covers "aß\nßb" and leaves out the last newline. Each ß becomes SS, so five characters grow to
  // seven and the caret has to move from 5 to 7.
  ed.set_selection(0, 5);
  // Set after the selection, because set_selection clears the typing style and the check below
  // would then prove nothing.
  ed.typing_style = CharStyle{};
  ed.change_case(0);
  EXPECT_EQ(ed.doc.text, U"ASS\nSSB\n");
  EXPECT_EQ(editor_core::testing::check_invariants(ed), "");
  EXPECT_EQ(ed.anchor, 0u);
  EXPECT_EQ(ed.caret, 7u);
  EXPECT_FALSE(ed.typing_style);
  // Offsets 0 to 2 are "ASS" and 4 to 6 are "SSB". The added letters must take the size of their
  // own paragraph, 10 or 14; offset 3 is the newline between them.
  for (Offset at : {0u, 1u, 2u}) {
    std::optional<CharData> data;
    char_data_at::walk(ed.doc.elements, at, data);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->style.size, 10.0f) << at;
  }
  for (Offset at : {4u, 5u, 6u}) {
    std::optional<CharData> data;
    char_data_at::walk(ed.doc.elements, at, data);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->style.size, 14.0f) << at;
  }
  EXPECT_EQ(ed.undo_count(), 1u);
  ed.undo();
  EXPECT_EQ(ed.capture().text, before.text);
  EXPECT_EQ(ed.capture().elements, before.elements);
}

TEST(CaseChange, LengthChangeLeavesPicturesInDefaultStyleText) {
  // "aß" then a picture's placeholder then "ßb", no run covering the text
  // around the picture apart from default-style runs.
  udf_model::Document doc = bare();
  doc.text = U"aß\uFFFCßb\n";
  // The picture sits at offset 2, and the second run takes "ßb" with the newline. Only the ß
  // before the picture moves it, from 2 to 3, while both move the caret, from 5 to 7.
  doc.elements.push_back(paragraph_of({run_at(0, 2), object_at("image", 2), run_at(3, 3)}));
  Editor ed(std::move(doc));
  ed.set_selection(0, 5);
  ed.change_case(0);
  EXPECT_EQ(ed.doc.text, U"ASS\uFFFCSSB\n");
  EXPECT_EQ(editor_core::testing::check_invariants(ed), "");
  const auto& inlines = std::get<udf_model::Paragraph>(ed.doc.elements[0].node).inlines;
  std::size_t images = 0;
  // Looks the picture up by name, so the test does not depend on how many runs the edit leaves
  // around it.
  for (const auto& in : inlines) {
    if (const auto* e = in.element(); e != nullptr && e->name == "image") {
      ++images;
      EXPECT_EQ(e->start, 3u);
      EXPECT_EQ(e->length, 1u);
    }
  }
  EXPECT_EQ(images, 1u);
  EXPECT_EQ(ed.caret, 7u);
}

TEST(CaseChange, CharDataIsTheLastCoveringRun) {
  CharStyle red;
  red.foreground = udf_model::Color(0xFF0000);
  udf_model::Document doc = bare();
  doc.text = U"ab\n";
  Inline linked = run_at(1, 2, red);
  linked.run()->attrs.emplace("urlLinkData", "https://ornek.tr");
  // The runs [0, 2) and [1, 3) overlap at offset 1, where the later one must win with both its
  // colour and its link. Offset 3 is past both, so nothing is found there.
  doc.elements.push_back(paragraph_of({run_at(0, 2), std::move(linked)}));
  const struct {
    Offset at;
    bool found;
    bool red;
  } cases[] = {{0, true, false}, {1, true, true}, {2, true, true}, {3, false, false}};
  for (const auto& c : cases) {
    std::optional<CharData> data;
    char_data_at::walk(doc.elements, c.at, data);
    ASSERT_EQ(data.has_value(), c.found) << c.at;
    if (!data) continue;
    EXPECT_EQ(data->style.foreground == red.foreground, c.red) << c.at;
    EXPECT_EQ(data->attrs.count("urlLinkData"), c.red ? 1u : 0u) << c.at;
  }
}

}  // namespace
