// Construction and the rule for changing the document: every member keeps
// the state cost and the span cache in step with the tree.
#include "editor_core/editor.h"

#include <gtest/gtest.h>

#include "build.h"
#include "editor_core/testing/invariants.h"
#include "udf_io/read.h"
#include "udf_io/write.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;

TEST(Editor, NewEditorOverABlankDocument) {
  const Editor ed(udf_model::Document::blank());
  EXPECT_EQ(ed.doc, udf_model::Document::blank());
  EXPECT_EQ(ed.paragraph_spans().size(), 1u);
  EXPECT_TRUE(ed.paragraph_spans()[0].no_runs);
  EXPECT_EQ(ed.paragraph_spans()[0].end, 1u);
  EXPECT_EQ(ed.anchor, 0u);
  EXPECT_EQ(ed.caret, 0u);
  EXPECT_FALSE(ed.can_undo() || ed.can_redo() || ed.dirty || ed.typing_run || ed.whole_cells);
  EXPECT_EQ(ed.region, 0);
  EXPECT_EQ(ed.delete_run, 0);
  EXPECT_EQ(ed.group_depth(), 0u);
  EXPECT_FALSE(ed.cell_origin || ed.typing_style || ed.search_current);
  EXPECT_EQ(ed.undo_cost(), 0u);
  EXPECT_EQ(check_invariants(ed), "");
}

TEST(Editor, ABodyWithoutAParagraphGetsOne) {
  // `<elements/>`: the paragraph is the whole document, no newline needed.
  const auto empty = udf_io::parse_content_xml(
      "<template format_id=\"1.8\"><content><![CDATA[]]></content><elements/></template>");
  ASSERT_TRUE(empty.ok());
  const Editor bare_editor(*empty);
  ASSERT_EQ(bare_editor.doc.elements.size(), 1u);
  EXPECT_TRUE(bare_editor.doc.text.empty());
  EXPECT_FALSE(bare_editor.dirty);
  EXPECT_EQ(check_invariants(bare_editor), "");

  // Only a header and a footer: the paragraph goes between them with a
  // newline of its own; the footer's text moves behind it.
  udf_model::Document doc = bare();
  Text t(doc);
  Element header = container("header", {t.para({U"H\n"})});
  Element footer = container("footer", {t.para({U"F\n"})});
  doc.elements = {header, footer};
  const Editor ed(doc);
  ASSERT_EQ(ed.doc.elements.size(), 3u);
  EXPECT_TRUE(ed.doc.elements[1].paragraph() != nullptr);
  EXPECT_EQ(ed.doc.text, U"H\n\nF\n");
  EXPECT_EQ(ed.doc.elements[2].container()->children[0].paragraph()->inlines[0].start(), 3u);
  EXPECT_EQ(ed.paragraph_spans()[1].start, 2u);
  EXPECT_FALSE(ed.dirty);
  EXPECT_EQ(check_invariants(ed), "");

  // A body with only a table gets a paragraph after it.
  udf_model::Document tabled = bare();
  Text tt(tabled);
  Element cell = tt.para({U"c\n"});
  tabled.elements = {table_of({{{cell}}})};
  const Editor after_table(tabled);
  ASSERT_EQ(after_table.doc.elements.size(), 2u);
  EXPECT_TRUE(after_table.doc.elements[1].paragraph() != nullptr);
  EXPECT_EQ(after_table.doc.text, U"c\n");
  EXPECT_EQ(check_invariants(after_table), "");
}

// Every member of the rule leaves the kept cost equal to the formula and
// the cached spans equal to spans computed afresh.
TEST(Editor, EveryChangeKeepsCostAndSpans) {
  udf_model::Document doc = bare();
  Text t(doc);
  Element header = container("header", {t.para({U"Başlık\n"})});
  Element a = t.para({U"ab", U"cd\n"});
  Element b = t.para({U"ef\n"});
  Element cell = t.para({U"gh\n"});
  Element footer = container("footer", {t.para({U"F\n"})});
  doc.elements = {header, a, b, table_of({{{cell}}}), footer};
  Editor ed(doc);
  ed.snapshot();
  const auto consistent = [&](const char* what) {
    (void)ed.paragraph_spans();  // fill the cache before the next change
    (void)ed.top_level_spans();
    const std::size_t formula = add_sat(snapshot_cost::text_bytes(ed.doc.text), snapshot_cost::walk(ed.doc.elements));
    EXPECT_EQ(ed.state_cost(), formula) << what;
    EXPECT_EQ(ed.paragraph_spans(), paragraph_spans(ed.doc.elements)) << what;
    EXPECT_EQ(ed.top_level_spans(), top_level_spans(ed.doc.elements)) << what;
  };
  consistent("start");
  ed.splice_buffer(8, 8, U"ışık📄");
  ed.shift_starts(8, 5);
  ed.grow_run_in_elements(8, 5, true);
  consistent("insert");
  ed.apply_run_in_range(2, 12, [](udf_model::Inline::Run& r) { r.attrs["urlLinkData"] = "https://uyap.gov.tr"; });
  consistent("link");
  ed.apply_char_style_range(0, 20, [](udf_model::CharStyle& s) { s.bold = true; });
  consistent("bold");
  ed.splice_buffer(9, 11, U"");
  ed.clamp_offsets(9, 11);
  ed.prune_empty_runs();
  consistent("delete");
  ed.change_paragraph(ed.paragraph_spans()[1], [](udf_model::Paragraph& p) { p.attrs["resolver"] = "Başlık 1"; });
  consistent("paragraph");
  ed.change_element(3, [](Element& e) { e.table()->attrs["border"] = "borderNone"; });
  consistent("table");
  std::vector<Element> more;
  more.push_back(Element{udf_model::Paragraph{}});
  ed.insert_elements(3, std::move(more));
  ed.remove_elements(3, 1);
  ed.replace_elements(1, 1, {paragraph_of({run_at(7, 10)})});
  consistent("structure");
  EXPECT_FALSE(ed.change_paragraph(ParaSpan{1, false, 9, 0, 0, 0, 0, 0, false}, [](udf_model::Paragraph&) {}));
  ed.undo();
  consistent("undo");
  ed.redo();
  consistent("redo");
}

TEST(Editor, SpansRecomputedForEveryQuestionAgree) {
  Editor ed(udf_model::Document::blank());
  ed.recompute_spans_always = true;
  const auto& first = ed.paragraph_spans();
  EXPECT_EQ(first, paragraph_spans(ed.doc.elements));
  EXPECT_EQ(ed.top_level_spans(), top_level_spans(ed.doc.elements));
}

}  // namespace
