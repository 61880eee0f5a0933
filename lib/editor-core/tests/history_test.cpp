// Undo and redo restore exactly what a full copy at the snapshot holds; the
// history's limits, costs and groups.
#include <gtest/gtest.h>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;

// "abc\n" "de\n" "fgh\n", one run each.
udf_model::Document three() {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"abc\n"}), t.para({U"de\n"}), t.para({U"fgh\n"})};
  return doc;
}

// Types one character at `at` the way plain insertion does.
void type(Editor& ed, Offset at, char32_t c) {
  const std::u32string s(1, c);
  ed.splice_buffer(at, at, s);
  ed.shift_starts(at, 1);
  ASSERT_TRUE(ed.grow_run_in_elements(at, 1, at > 0 && ed.doc.text[at - 1] != U'\n'));
}

TEST(SnapshotCost, Formula) {
  udf_model::Document doc = bare();
  doc.text = U"aş📄\n";  // 1 + 2 + 4 + 1 bytes
  Element p = paragraph_of({run_at(0, 2), object_at("image", 2)});
  p.paragraph()->attrs = {{"resolver", "x"}};                        // 9
  p.paragraph()->inlines[0].run()->attrs = {{"urlLinkData", "ab"}};  // 13
  p.paragraph()->inlines[1].element()->attrs = {{"w", "12"}};        // 3
  Element table = table_of({{{paragraph_of({run_at(3, 1)})}, {}}});
  table.table()->attrs = {{"border", "a"}};        // 7
  table.table()->rows[0].attrs = {{"r", ""}};      // 1
  table.table()->rows[0].cells[1].attrs = {{"cellSpan", "2"}};  // 9
  Element footer = container("footer", {Element{udf_model::Paragraph{}}});
  footer.container()->attrs = {{"k", "vv"}};  // 3
  doc.elements = {p, table, footer};
  EXPECT_EQ(snapshot_cost::raw_cost(p.paragraph()->attrs), 9u);
  EXPECT_EQ(snapshot_cost::element(p), 9u + 64 + 13 + 64 + 3);
  EXPECT_EQ(snapshot_cost::element(table), 7u + 1 + 9 + 64);
  EXPECT_EQ(snapshot_cost::element(footer), 3u);
  EXPECT_EQ(snapshot_cost::text_bytes(doc.text), 8u);
  EXPECT_EQ(snapshot_cost::text_bytes(std::u32string(1, char32_t{0xD800})), 3u);  // written as U+FFFD
  const Editor ed(doc);
  EXPECT_EQ(ed.state_cost(), 8u + 153 + 81 + 3);
}

TEST(History, UndoRedoUndoReturnsToTheSameStates) {
  udf_model::Document doc = three();
  Text t(doc);
  doc.elements.push_back(container("footer", {t.para({U"F\n"})}));  // [11, 13)
  Editor ed(doc);
  ShadowHistory shadow(ed);
  const Snapshot before = ed.capture();
  ed.snapshot();
  type(ed, 1, U'X');
  ed.apply_char_style_range(0, 6, [](udf_model::CharStyle& s) { s.italic = true; });
  ed.region = 2;  // a selection within the footer, which undo and redo keep
  ed.anchor = 12;
  ed.caret = 13;
  const Snapshot after = ed.capture();
  for (int round = 0; round < 2; ++round) {
    ed.undo();
    EXPECT_EQ(ed.capture(), before);
    ed.redo();
    EXPECT_EQ(ed.capture(), after);
  }
  EXPECT_EQ(shadow.error(), "");
  EXPECT_EQ(check_invariants(ed), "");
  EXPECT_TRUE(ed.dirty);
}

TEST(History, EmptyHistoriesDoNothingAtAll) {
  Editor ed(three());
  ed.typing_run = true;
  ed.delete_run = 2;
  ed.undo();
  ed.redo();
  EXPECT_FALSE(ed.dirty);
  EXPECT_TRUE(ed.typing_run);
  EXPECT_EQ(ed.delete_run, 2);
  EXPECT_FALSE(ed.can_undo());
  EXPECT_FALSE(ed.can_redo());
}

TEST(History, TypingAfterUndoDropsTheRedoEntry) {
  Editor ed(three());
  ed.snapshot();
  type(ed, 0, U'a');
  ed.undo();
  EXPECT_TRUE(ed.can_redo());
  ed.snapshot();
  type(ed, 0, U'b');
  EXPECT_FALSE(ed.can_redo());
  EXPECT_EQ(ed.history_bytes() > 0, true);
}

TEST(History, ChangesWithoutTheirOwnSnapshotJoinTheNewestEntry) {
  // A typing run: one snapshot, many keys; one undo removes them all.
  Editor ed(three());
  ShadowHistory shadow(ed);
  const Snapshot before = ed.capture();
  ed.snapshot();
  for (int i = 0; i < 1000; ++i) type(ed, 4 + static_cast<Offset>(i), U'ş');
  EXPECT_EQ(check_invariants(ed), "");
  // Adjacent keys merge into one text change and one shift of the elements
  // behind: the entry stays small however long the run.
  EXPECT_LT(ed.history_bytes(), 12000u);
  ed.undo();
  EXPECT_EQ(ed.capture(), before);
  ed.redo();
  EXPECT_EQ(ed.doc.text.size(), before.text.size() + 1000);
  EXPECT_EQ(shadow.error(), "");

  // A change after an undo with no snapshot of its own (a save-time repair):
  // redo still gives the state before the undo, undo the repaired one.
  ed.undo();
  ed.change_element(2, [](Element& e) { e.paragraph()->left_indent = 3; });
  ed.redo();
  ed.undo();
  EXPECT_EQ(ed.doc.elements[2].paragraph()->left_indent, 3.0f);
  EXPECT_EQ(shadow.error(), "");
  EXPECT_EQ(shadow.compare_costs(), "");
}

TEST(History, BackspaceAndDeleteRunsMergeTheirText) {
  Editor ed(three());
  ShadowHistory shadow(ed);
  const Snapshot before = ed.capture();
  ed.snapshot();
  // Backspaces from the end of "abc", then forward deletes at the start of "fgh".
  for (Offset c = 3; c > 0; --c) {
    ed.splice_buffer(c - 1, c, U"");
    ed.clamp_offsets(c - 1, c);
    ed.prune_empty_runs();
  }
  for (int i = 0; i < 2; ++i) {
    const Offset at = ed.paragraph_spans()[2].start;
    ed.splice_buffer(at, at + 1, U"");
    ed.clamp_offsets(at, at + 1);
  }
  EXPECT_EQ(ed.doc.text, U"\nde\nh\n");
  EXPECT_EQ(check_invariants(ed), "");
  ed.undo();
  EXPECT_EQ(ed.capture(), before);
  EXPECT_EQ(shadow.error(), "");
}

TEST(History, LimitsKeepTheNewest500) {
  Editor ed(three());
  ShadowHistory shadow(ed);
  for (int i = 0; i < 501; ++i) {
    ed.snapshot();
    ed.caret = static_cast<Offset>(i % 5);
    type(ed, 0, U'a');
  }
  EXPECT_EQ(ed.undo_count(), 500u);
  EXPECT_EQ(shadow.compare_costs(), "");
  EXPECT_EQ(check_invariants(ed), "");
  // The oldest kept entry restores the state after the first key.
  while (ed.can_undo()) ed.undo();
  EXPECT_EQ(ed.doc.text, U"aabc\nde\nfgh\n");
  EXPECT_EQ(shadow.error(), "");
}

TEST(History, OneStateOverTheBudgetStillKeepsOneEntry) {
  udf_model::Document doc = three();
  doc.elements[0].paragraph()->attrs["big"] = std::string(kUndoCostBudget, 'x');
  Editor ed(std::move(doc));
  ASSERT_GT(ed.state_cost(), kUndoCostBudget);
  for (int i = 0; i < 3; ++i) {
    ed.snapshot();
    type(ed, 4, U'q');  // in the second paragraph: the large one is not copied
    EXPECT_EQ(ed.undo_count(), 1u);
    EXPECT_EQ(ed.undo_costs().front(), ed.undo_cost());
  }
  EXPECT_LT(ed.history_bytes(), 4096u);
  ed.undo();
  EXPECT_EQ(ed.doc.text, U"abc\nqqde\nfgh\n");
}

TEST(History, GroupsTakeOneSnapshot) {
  Editor ed(three());
  ShadowHistory shadow(ed);
  ed.open_group();
  ed.open_group();
  for (int i = 0; i < 3; ++i) {
    ed.snapshot();
    type(ed, 0, U'g');
  }
  ed.close_group();
  EXPECT_TRUE(ed.group_snapshotted());
  ed.typing_run = true;
  ed.close_group();  // the outermost close ends the group and the typing run
  EXPECT_FALSE(ed.group_snapshotted());
  EXPECT_FALSE(ed.typing_run);
  EXPECT_EQ(ed.undo_count(), 1u);
  ed.snapshot();
  type(ed, 0, U'h');
  EXPECT_EQ(ed.undo_count(), 2u);
  ed.close_group();  // not open: stays at 0
  EXPECT_EQ(ed.group_depth(), 0u);
  ed.undo();
  ed.undo();
  EXPECT_EQ(ed.doc.text, U"abc\nde\nfgh\n");
  EXPECT_EQ(shadow.error(), "");
  EXPECT_EQ(shadow.compare_costs(), "");
}

TEST(History, TypingStyleSearchAndSelectionFields) {
  Editor ed(three());
  ed.snapshot();
  ed.typing_style = udf_model::CharStyle{};
  ed.search_matches = {{0, 1}};
  ed.extra_ranges = {{0, 2}};
  ed.anchor = ed.caret = 11;
  ed.splice_buffer(0, 9, U"");  // the text gets shorter than the caret
  ed.clamp_offsets(0, 9);
  ed.prune_empty_runs();
  ed.undo();
  EXPECT_TRUE(ed.typing_style.has_value());
  EXPECT_EQ(ed.search_matches.size(), 1u);
  EXPECT_EQ(ed.anchor, 0u);  // the snapshot's selection
  ed.redo();
  EXPECT_EQ(ed.caret, ed.doc.text.size());  // kept within the shorter text
  EXPECT_EQ(ed.anchor, ed.doc.text.size());
}

TEST(History, PageAndStylesComeBack) {
  Editor ed(three());
  ShadowHistory shadow(ed);
  const Snapshot before = ed.capture();
  ed.snapshot();
  ed.change_page([](udf_model::PageFormat& page) {
    page.left_margin = 10;
    page.bg_image = udf_model::AttrMap{{"imageData", "x"}};
  });
  ed.change_styles([](std::vector<udf_model::NamedStyle>& styles) { styles.erase(styles.begin()); });
  std::vector<Element> one;
  one.push_back(Element{udf_model::Paragraph{}});
  ed.splice_buffer(12, 12, U"\n");
  ed.insert_elements(3, std::move(one));
  ed.replace_elements(0, 2, {});
  EXPECT_EQ(ed.doc.elements.size(), 2u);
  ed.undo();
  EXPECT_EQ(ed.capture(), before);
  ed.redo();
  EXPECT_EQ(ed.doc.page.left_margin, 10.0);
  EXPECT_EQ(shadow.error(), "");
}

// Erasing one attribute keeps only the erased values: undo and redo give the
// full copies' states on generated documents (values in cells, the header
// and footer, runs and objects), also when the same entry copies, removes
// and re-indexes elements around those values and when the change joins a
// redo entry.
TEST(History, ErasedAttributesComeBackExactly) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    udf_model::testing::GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 5000;
    udf_model::Document doc = udf_model::testing::generate_document(options);
    std::size_t n = 0;
    for (Element& e : doc.elements) {
      for_each_attr_map(e, [&](udf_model::AttrMap& attrs, bool) {
        ++n;
        if (n % 2 == 0) attrs["resolver"] = "S";       // objects and tables too: those stay
        if (n % 3 == 0) attrs["resolver"] = "T";
        if (n % 5 == 0) attrs["resolverX"] = "S";      // another key stays
      });
    }
    Editor ed(std::move(doc));
    ShadowHistory shadow(ed);
    const auto values_left = [&](bool text) {
      std::size_t left = 0;
      for (Element& e : ed.doc.elements) {
        for_each_attr_map(e, [&](udf_model::AttrMap& attrs, bool is_text) {
          const auto it = attrs.find("resolver");
          left += is_text == text && it != attrs.end() && it->second == "S";
        });
      }
      return left;
    };
    const std::size_t on_objects = values_left(false);
    ASSERT_GT(on_objects, 0u);
    if (const auto body = ed.body_caret_bounds()) ed.set_caret(body->first);  // where undo settles it
    const Snapshot before = ed.capture();
    const std::size_t count = ed.doc.elements.size();
    ASSERT_GT(count, 6u);

    ed.open_group();
    ed.snapshot();
    ed.change_element(1, [](Element&) {});  // a copy first: its values need no record
    std::size_t erased = 0;
    for (std::size_t i = 0; i < count; ++i) erased += ed.erase_attribute(i, "resolver", "S");
    ASSERT_GT(erased, 10u);
    EXPECT_EQ(values_left(true), 0u);
    EXPECT_EQ(values_left(false), on_objects);
    EXPECT_EQ(ed.erase_attribute(count, "resolver", "S"), 0u);
    ed.change_element(2, [](Element& e) {  // a copy after the values
      if (auto* p = e.paragraph()) p->attrs["resolver"] = "S";
    });
    ed.replace_elements(0, 1, {});          // every index moves
    for (std::size_t i = 0; i + 1 < count; ++i) ed.erase_attribute(i, "resolver", "T");
    ed.erase_attribute(1, "resolver", "S");
    ed.close_group();
    EXPECT_EQ(ed.state_cost(),
              snapshot_cost::text_bytes(ed.doc.text) + snapshot_cost::walk(ed.doc.elements));
    const Snapshot after = ed.capture();

    ed.undo();
    EXPECT_EQ(ShadowHistory::difference(before, ed.capture()), "");
    ed.redo();
    EXPECT_EQ(ShadowHistory::difference(after, ed.capture()), "");
    ed.undo();
    EXPECT_EQ(ShadowHistory::difference(before, ed.capture()), "");

    // Without a snapshot of its own the change joins the redo entry: redo
    // gives the state before the undo, undo the changed one.
    ASSERT_FALSE(ed.can_undo());
    for (std::size_t i = 0; i < count; ++i) ed.erase_attribute(i, "resolverX", "S");
    const Snapshot repaired = ed.capture();
    ed.redo();
    EXPECT_EQ(ShadowHistory::difference(after, ed.capture()), "");
    ed.undo();
    EXPECT_EQ(ShadowHistory::difference(repaired, ed.capture()), "");
    EXPECT_EQ(shadow.error(), "");
    EXPECT_EQ(shadow.compare_costs(), "");
  }
}

// The entry of a change to every paragraph of a long document holds the old
// values, not copies of the paragraphs.
TEST(History, ErasedAttributesAreCountedSmall) {
  udf_model::testing::GeneratorOptions options;
  options.body_chars = 40000;
  Editor ed(udf_model::testing::generate_document(options));
  ed.snapshot();
  std::size_t erased = 0;
  for (std::size_t i = 0; i < ed.doc.elements.size(); ++i) {
    ed.change_paragraph(ParaSpan{ParaSpan::kTopLevel, false, i}, [](Paragraph& p) { p.attrs["resolver"] = "S"; });
  }
  ed.snapshot();
  const std::size_t base = ed.history_bytes();
  for (std::size_t i = 0; i < ed.doc.elements.size(); ++i) erased += ed.erase_attribute(i, "resolver", "S");
  ASSERT_GT(erased, 100u);
  EXPECT_LE(ed.history_bytes() - base, 2 * erased * sizeof(journal::Attr::Item) + 64);
  const std::size_t kept = ed.history_bytes();
  ed.undo();
  ed.redo();  // the same values, counted again from scratch
  EXPECT_EQ(ed.history_bytes(), kept);
}

}  // namespace
