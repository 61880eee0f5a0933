// The header, body and footer as editing regions: their caret ranges, the
// paragraphs that belong to each, entering and leaving them (creating a
// missing header or footer as an undoable edit) and the region after undo.
#include <gtest/gtest.h>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/iteration.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_io/write.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;
using Range = std::pair<Offset, Offset>;

// "H\n" header [0, 2), body "abcd\n" "xy\n" [2, 10), footer "Fo\n" [10, 13).
udf_model::Document framed() {
  udf_model::Document doc = bare();
  Text t(doc);
  Element header = container("header", {t.para({U"H\n"})});
  Element a = t.para({U"abcd\n"});
  Element b = t.para({U"xy\n"});
  Element footer = container("footer", {t.para({U"Fo\n"})});
  doc.elements = {header, a, b, footer};
  return doc;
}

// "abc\n" "de\n", no header or footer.
udf_model::Document plain() {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"abc\n"}), t.para({U"de\n"})};
  return doc;
}

TEST(Regions, CaretRangesOfEachRegion) {
  Editor ed(framed());
  ASSERT_EQ(ed.doc.text.size(), 13u);
  EXPECT_EQ(ed.body_caret_bounds(), (Range{2, 9}));
  const struct {
    std::uint8_t region;
    std::optional<Range> bounds;
    std::size_t spans;
  } cases[] = {{0, Range{2, 9}, 2}, {1, Range{0, 1}, 1}, {2, Range{10, 12}, 1}, {7, Range{2, 9}, 2}};
  for (const auto& c : cases) {
    ed.region = c.region;
    EXPECT_EQ(ed.region_caret_bounds(), c.bounds) << int(c.region);
    EXPECT_EQ(ed.region_spans().size(), c.spans) << int(c.region);
    for (const ParaSpan& s : ed.region_spans()) EXPECT_EQ(span_region(s), c.region == 7 ? 0 : c.region);
  }
  // A body-only document has no range: every offset up to the text length
  // is a body position.
  Editor body(plain());
  EXPECT_EQ(body.body_caret_bounds(), std::nullopt);
  EXPECT_EQ(body.region_caret_bounds(), std::nullopt);
  for (Offset p = 0; p <= 9; ++p) EXPECT_EQ(body.clamp_to_region(p), std::min<Offset>(p, 7));
  // A header alone: the body runs to the text's end.
  udf_model::Document doc = bare();
  Text t(doc);
  Element header = container("header", {t.para({U"H\n"})});
  Element a = t.para({U"abc\n"});
  doc.elements = {header, a};
  Editor headed(doc);
  EXPECT_EQ(headed.body_caret_bounds(), (Range{2, 6}));
}

TEST(Regions, OwnerIsTheLastRegionParagraphAtOrBeforeTheOffset) {
  udf_model::Document doc = bare();
  Text t(doc);
  Element header = container("header", {t.para({U"H\n"}), t.para({U"I\n"})});
  Element a = t.para({U"abc\n"});
  doc.elements = {header, a};
  Editor ed(doc);
  ed.region = Editor::kRegionHeader;
  ASSERT_TRUE(ed.region_owner(6).has_value());
  EXPECT_EQ(ed.region_owner(6)->start, 2u);  // the header's last paragraph, though 6 is in the body
  EXPECT_EQ(ed.region_owner(0)->row, 0u);
  ed.region = Editor::kRegionBody;
  EXPECT_EQ(ed.region_owner(1), std::nullopt);  // before the body's first paragraph
  EXPECT_EQ(ed.region_owner(6)->start, 4u);
}

TEST(Regions, EnteringAMissingFooterCreatesItAndUndoRemovesIt) {
  Editor ed(plain());
  ShadowHistory shadow(ed);
  const std::string before = udf_io::write::write_content_xml(ed.doc);
  ed.typing_run = true;
  ASSERT_TRUE(ed.enter_region(Editor::kRegionFooter));
  EXPECT_EQ(ed.doc.text, U"abc\nde\n\n");
  ASSERT_EQ(ed.doc.elements.size(), 3u);
  const auto* footer = ed.doc.elements[2].container();
  ASSERT_TRUE(footer != nullptr);
  EXPECT_EQ(footer->name, "footer");
  EXPECT_TRUE(footer->attrs.empty());
  const auto* p = footer->children.at(0).paragraph();
  ASSERT_TRUE(p != nullptr);
  EXPECT_EQ(p->inlines.size(), 1u);
  EXPECT_EQ(p->inlines[0].start(), 7u);
  EXPECT_EQ(p->inlines[0].length(), 1u);
  EXPECT_EQ(ed.region, Editor::kRegionFooter);
  EXPECT_EQ(ed.caret, 7u);  // the old text length
  EXPECT_EQ(ed.anchor, 7u);
  EXPECT_EQ(ed.typing_style, udf_model::CharStyle::default_style());
  EXPECT_TRUE(ed.dirty);
  EXPECT_FALSE(ed.typing_run);
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_EQ(check_invariants(ed), "");

  ed.undo();
  EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
  EXPECT_EQ(ed.region, Editor::kRegionBody);
  ed.redo();
  EXPECT_EQ(ed.region, Editor::kRegionFooter);
  EXPECT_EQ(ed.caret, 7u);
  EXPECT_EQ(shadow.error(), "");
  // Entering it again finds it: no second footer, no second undo entry.
  ASSERT_TRUE(ed.enter_region(Editor::kRegionFooter));
  EXPECT_EQ(ed.doc.elements.size(), 3u);
  EXPECT_EQ(ed.undo_count(), 1u);
}

TEST(Regions, AFooterAfterACharacterlessLastParagraphGivesItItsNewline) {
  // A blank document: its one paragraph owns a position with no character.
  // The footer must not share it.
  Editor ed(udf_model::Document::blank());
  ASSERT_TRUE(ed.enter_region(Editor::kRegionFooter));
  EXPECT_EQ(ed.doc.text, U"\n\n");
  EXPECT_EQ(ed.caret, 1u);
  EXPECT_EQ(ed.region_caret_bounds(), (Range{1, 1}));
  EXPECT_EQ(check_invariants(ed), "");
  ed.exit_region();
  EXPECT_EQ(ed.caret, 0u);
  ed.undo();
  EXPECT_EQ(ed.doc, udf_model::Document::blank());
}

TEST(Regions, EnteringAMissingHeaderShiftsTheWholeText) {
  Editor ed(plain());
  const auto old_spans = ed.paragraph_spans();
  ASSERT_TRUE(ed.enter_region(Editor::kRegionHeader, 40));
  EXPECT_EQ(ed.doc.text, U"\nabc\nde\n");
  const auto* header = ed.doc.elements[0].container();
  ASSERT_TRUE(header != nullptr);
  EXPECT_EQ(header->name, "header");
  EXPECT_EQ(header->attrs, (udf_model::AttrMap{{"background", "-1"}}));
  EXPECT_EQ(header->children[0].paragraph()->inlines[0].start(), 0u);
  const auto& spans = ed.paragraph_spans();
  ASSERT_EQ(spans.size(), 3u);
  for (std::size_t i = 0; i < old_spans.size(); ++i) {
    EXPECT_EQ(spans[i + 1].start, old_spans[i].start + 1);
    EXPECT_EQ(spans[i + 1].end, old_spans[i].end + 1);
  }
  EXPECT_EQ(ed.caret, 0u);  // the offset clamped into the header's range (0, 0)
  EXPECT_EQ(check_invariants(ed), "");
  // Undo while in the header: the header is gone, the region is the body and
  // the caret lies within the text.
  ed.undo();
  EXPECT_EQ(ed.region, Editor::kRegionBody);
  EXPECT_EQ(ed.doc.text, U"abc\nde\n");
  EXPECT_LE(ed.caret, ed.doc.text.size());
  EXPECT_EQ(check_invariants(ed), "");
}

TEST(Regions, EnteringPlacesTheCaretAndTheTypingStyle) {
  Editor ed(framed());
  ed.typing_style = udf_model::CharStyle{};
  ed.typing_style->bold = true;
  ed.extra_ranges = {{3, 4}};
  ed.whole_cells = true;
  ed.delete_run = 1;
  ASSERT_TRUE(ed.enter_region(Editor::kRegionFooter, 40));
  EXPECT_EQ(ed.caret, 12u);  // clamped to the footer's high end
  EXPECT_EQ(ed.anchor, 12u);
  EXPECT_FALSE(ed.typing_style.has_value());  // a region with text keeps its own styles
  // The body's cell selection must not follow the caret into the footer.
  EXPECT_TRUE(ed.extra_ranges.empty());
  EXPECT_FALSE(ed.whole_cells);
  EXPECT_EQ(ed.delete_run, 0);
  EXPECT_EQ(ed.undo_count(), 0u);

  // A header holding only its (bold) terminator: typing starts plain, and so
  // does the run.
  udf_model::Document doc = plain();
  udf_model::CharStyle bold;
  bold.bold = true;
  doc.text.insert(doc.text.begin(), U'\n');
  for (Element& e : doc.elements) element_ops::shift_starts(e, 0, 1);
  doc.elements.insert(doc.elements.begin(), container("header", {paragraph_of({run_at(0, 1, bold)})}));
  Editor empty(doc);
  ASSERT_TRUE(empty.enter_region(Editor::kRegionHeader, 5));
  EXPECT_EQ(empty.caret, 0u);
  EXPECT_EQ(empty.typing_style, udf_model::CharStyle::default_style());
  EXPECT_EQ(empty.doc.elements[0].container()->children[0].paragraph()->inlines[0].run()->style,
            udf_model::CharStyle::default_style());
}

TEST(Regions, CodesOtherThanHeaderAndFooterAreTheBody) {
  for (const std::uint8_t code : {0, 3, 7, 255}) {
    Editor ed(plain());
    ed.caret = ed.anchor = 2;
    EXPECT_TRUE(ed.enter_region(code, 5));
    EXPECT_EQ(ed.region, Editor::kRegionBody) << int(code);
    EXPECT_EQ(ed.doc.elements.size(), 2u) << "no container is made for code " << int(code);
    EXPECT_EQ(ed.caret, 2u);  // the body is entered without moving the caret
    EXPECT_FALSE(ed.dirty);
  }
  // Back to the body from the footer: the caret must not stay in the footer.
  Editor ed(framed());
  ASSERT_TRUE(ed.enter_region(Editor::kRegionFooter, 11));
  ed.anchor = 10;
  EXPECT_TRUE(ed.enter_region(Editor::kRegionBody));
  EXPECT_EQ(ed.region, Editor::kRegionBody);
  EXPECT_EQ(std::pair(ed.anchor, ed.caret), (Range{9, 9}));
}

TEST(Regions, AContainerWithoutTextCannotBeEntered) {
  udf_model::Document doc = plain();
  doc.elements.insert(doc.elements.begin(), container("header", {Element{udf_model::Paragraph{}}}));
  Editor ed(doc);
  ed.caret = ed.anchor = 3;
  EXPECT_FALSE(ed.enter_region(Editor::kRegionHeader, 0));
  EXPECT_EQ(ed.region, Editor::kRegionBody);
  EXPECT_EQ(ed.caret, 3u);
  EXPECT_EQ(ed.undo_count(), 0u);
}

// A footer whose only run was pushed to the largest offset has no paragraph,
// so it is no region either: the body's range must not end before it.
TEST(Regions, AContainerWhoseRunsSaturatedIsNoRegion) {
  udf_model::Document doc = plain();
  udf_model::Inline::Run run;
  run.start = kMaxOffset;
  udf_model::Paragraph p;
  p.inlines.push_back(udf_model::Inline{run});
  doc.elements.push_back(container("footer", {Element{std::move(p)}}));
  Editor ed(doc);
  EXPECT_EQ(ed.body_caret_bounds(), std::nullopt);
  ed.region = Editor::kRegionFooter;
  EXPECT_EQ(ed.region_caret_bounds(), std::nullopt);
  EXPECT_EQ(editor_core::testing::check_bookkeeping(ed), "");
}

TEST(Regions, LeavingPutsTheCaretInTheBody) {
  const struct {
    std::optional<Offset> offset;
    Offset caret;
  } cases[] = {
      {std::nullopt, 2},  // the body's first paragraph
      {5, 5},             // a body offset stays
      {0, 2},             // a header offset is clamped into the body
      {11, 9},            // and so is a footer offset
      {500, 9},
  };
  for (const auto& c : cases) {
    Editor ed(framed());
    ASSERT_TRUE(ed.enter_region(Editor::kRegionFooter));
    ed.typing_style = udf_model::CharStyle{};
    ed.exit_region(c.offset);
    EXPECT_EQ(ed.region, Editor::kRegionBody);
    EXPECT_EQ(ed.caret, c.caret) << (c.offset ? *c.offset : 9999);
    EXPECT_EQ(ed.anchor, c.caret);
    EXPECT_FALSE(ed.typing_style.has_value());
  }
}

TEST(Regions, UndoSettlesTheSelectionInTheRestoredRegion) {
  Editor ed(framed());
  ShadowHistory shadow(ed);
  ASSERT_TRUE(ed.enter_region(Editor::kRegionFooter));
  // The footer goes (as a later deletion would take it) while the caret is
  // in it; the entry's region, the footer, is restored with it.
  ed.snapshot();
  ed.splice_buffer(10, 13, U"");
  ed.remove_elements(3, 1);
  ed.region = Editor::kRegionBody;
  ed.set_caret(3);
  ed.undo();
  EXPECT_EQ(ed.region, Editor::kRegionFooter);
  EXPECT_EQ(ed.caret, 10u);
  ed.redo();
  EXPECT_EQ(ed.region, Editor::kRegionBody);
  EXPECT_EQ(ed.caret, 3u);
  EXPECT_EQ(shadow.error(), "");
  EXPECT_EQ(check_invariants(ed), "");

  // clamp_selection_to_region on its own: a region whose container is gone.
  Editor lone(plain());
  lone.region = Editor::kRegionHeader;
  lone.anchor = 100;
  lone.caret = 5;
  lone.clamp_selection_to_region();
  EXPECT_EQ(lone.region, Editor::kRegionBody);
  EXPECT_EQ(lone.anchor, 7u);
  EXPECT_EQ(lone.caret, 5u);
}

}  // namespace
