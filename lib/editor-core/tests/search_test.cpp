// Find and replace: the Turkish fold, leftmost non-overlapping matches,
// wrapping in both directions, replacing one match and all of them as one
// undo entry, and the matches replacing must leave alone.
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/search.h"
#include "editor_core/testing/invariants.h"
#include "ribbon_cases.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using Range = std::pair<Offset, Offset>;
using Ranges = std::vector<Range>;

udf_model::Document one_paragraph(std::u32string_view text) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements.push_back(t.para({text}));
  return doc;
}

TEST(Search, FoldAndMatches) {
  const auto fail = [](const std::string& mismatch) { ADD_FAILURE() << mismatch; };
  editor_core_cases::check_fold_examples(fail);
  editor_core_cases::check_match_examples(fail);
}

TEST(Search, FindWrapsBothWays) {
  // Matches at 0, 4 and 8.
  Editor ed(one_paragraph(U"ab  ab  ab\n"));
  EXPECT_EQ(ed.search("AB", false), 3u);
  EXPECT_EQ(ed.search_current, std::nullopt);
  const struct {
    Offset anchor, caret;
    bool forward;
    Range selected;
    std::size_t index;
  } cases[] = {
      {0, 0, true, {0, 2}, 0},  {1, 1, true, {4, 6}, 1},   {0, 2, true, {4, 6}, 1},
      {10, 10, true, {0, 2}, 0}, {0, 0, false, {8, 10}, 2}, {4, 6, false, {0, 2}, 0},
      {7, 7, false, {4, 6}, 1},  {6, 4, true, {8, 10}, 2},
  };
  for (const auto& c : cases) {
    ed.set_selection(c.anchor, c.caret);
    const auto got = c.forward ? ed.find_next() : ed.find_prev();
    EXPECT_EQ(got, c.selected) << c.anchor << ',' << c.caret << ' ' << c.forward;
    EXPECT_EQ(ed.selection_bounds(), c.selected);
    EXPECT_EQ(ed.search_current, c.index);
  }
  // No match: nothing moves.
  ed.search("zz", false);
  ed.set_selection(1, 3);
  EXPECT_EQ(ed.find_next(), std::nullopt);
  EXPECT_EQ(ed.selection_bounds(), (Range{1, 3}));
  // An empty query finds nothing, and refreshing leaves the list alone.
  EXPECT_EQ(ed.search("", false), 0u);
  ed.search_matches = {{1, 2}};
  ed.refresh_search();
  EXPECT_EQ(ed.search_matches, (Ranges{{1, 2}}));
  ed.clear_search();
  EXPECT_EQ(ed.search_query, "");
  EXPECT_TRUE(ed.search_matches.empty());
  EXPECT_EQ(ed.selection_bounds(), (Range{1, 3}));
}

TEST(Search, RefreshKeepsTheCurrentMatchWhenItStays) {
  Editor ed(one_paragraph(U"ab ab\n"));
  ed.search("ab", false);
  ed.set_caret(1);
  ed.find_next();  // the one at 3
  ed.set_caret(5);
  ed.insert(U"x");  // after it: the match keeps its range
  ed.refresh_matches();
  EXPECT_EQ(ed.search_current, 1u);
  ed.set_caret(0);
  ed.insert(U"y");  // before it: it moved, so it is no longer current
  ed.refresh_matches();
  EXPECT_EQ(ed.search_current, std::nullopt);
  EXPECT_EQ(ed.search_matches, (Ranges{{1, 3}, {4, 6}}));
}

TEST(Search, ReplaceCurrentOnlyReplacesASelectedMatch) {
  Editor ed(one_paragraph(U"kedi ve kedi\n"));
  ed.search("kedi", false);
  ed.set_selection(1, 4);  // not exactly a match
  EXPECT_FALSE(ed.replace_current(U"köpek"));
  EXPECT_EQ(ed.doc.text, U"kedi ve kedi\n");
  EXPECT_EQ(ed.selection_bounds(), (Range{8, 12}));
  EXPECT_EQ(ed.undo_count(), 0u);

  EXPECT_TRUE(ed.replace_current(U"kö\npek"));
  EXPECT_EQ(ed.doc.text, U"kedi ve kö pek\n");
  // The next match, wrapping, is selected.
  EXPECT_EQ(ed.selection_bounds(), (Range{0, 4}));
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_EQ(editor_core::testing::check_invariants(ed), "");
  ed.undo();
  EXPECT_EQ(ed.doc.text, U"kedi ve kedi\n");
}

TEST(Search, ReplaceAllIsOneUndoEntry) {
  Editor ed(one_paragraph(U"a b a c a\n"));
  const auto before = ed.capture();
  ed.set_caret(9);
  ed.search("a", false);
  EXPECT_EQ(ed.replace_all(U"aa"), 3u);
  EXPECT_EQ(ed.doc.text, U"aa b aa c aa\n");
  EXPECT_EQ(ed.search_matches.size(), 6u);
  EXPECT_EQ(ed.caret, 9u);
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_EQ(editor_core::testing::check_invariants(ed), "");
  ed.undo();
  EXPECT_EQ(ed.capture().text, before.text);
  EXPECT_EQ(ed.capture().elements, before.elements);
  // Nothing found: no entry.
  ed.search("q", false);
  EXPECT_EQ(ed.replace_all(U"x"), 0u);
  EXPECT_EQ(ed.undo_count(), 0u);
}

TEST(Search, ObjectsAndNewlinesAreFoundButNeverReplaced) {
  // "a", a picture's placeholder, "a", then a second paragraph.
  udf_model::Document doc = bare();
  doc.text = U"a\uFFFCa\nab\n";
  doc.elements.push_back(paragraph_of({run_at(0, 1), object_at("image", 1), run_at(2, 2)}));
  doc.elements.push_back(paragraph_of({run_at(4, 3)}));
  Editor ed(std::move(doc));
  EXPECT_EQ(ed.search("\xEF\xBF\xBC", false), 1u);
  ed.set_selection(1, 2);
  EXPECT_FALSE(ed.replace_current(U"x"));
  EXPECT_EQ(ed.doc.text, U"a\uFFFCa\nab\n");
  EXPECT_EQ(ed.replace_all(U"x"), 0u);

  EXPECT_EQ(ed.search("a\na", false), 1u);
  ed.set_selection(2, 5);
  EXPECT_FALSE(ed.replace_current(U"x"));
  EXPECT_EQ(ed.replace_all(U"x"), 0u);

  // The plain ones around them are replaced; the picture stays.
  ed.search("a", false);
  EXPECT_EQ(ed.replace_all(U"xy"), 3u);
  EXPECT_EQ(ed.doc.text, U"xy\uFFFCxy\nxyb\n");
  EXPECT_EQ(editor_core::testing::check_invariants(ed), "");
  const auto& inlines = std::get<udf_model::Paragraph>(ed.doc.elements[0].node).inlines;
  ASSERT_EQ(inlines.size(), 3u);
  EXPECT_EQ(inlines[1].element()->start, 2u);
}

// Replace-all's one pass equals one splice per match on the cases where
// the run taking the new text or the runs cut out matter, and declines
// (changing nothing) where the tree is outside what it handles.
TEST(Search, BatchedReplaceAllEqualsOneSplicePerMatch) {
  udf_model::CharStyle bold;
  bold.bold = true;
  const auto runs = [](std::u32string text, std::vector<udf_model::Inline> inlines,
                       std::vector<udf_model::Inline> second = {}) {
    udf_model::Document doc = bare();
    doc.text = std::move(text);
    doc.elements.push_back(paragraph_of(std::move(inlines)));
    if (!second.empty()) doc.elements.push_back(paragraph_of(std::move(second)));
    return doc;
  };
  // A header "ab", the body's paragraphs, a footer "f": the body ends just
  // before its final newline.
  const auto with_header = [](std::initializer_list<std::u32string_view> body) {
    udf_model::Document doc = bare();
    Text t(doc);
    doc.elements.push_back(container("header", {t.para({U"ab\n"})}));
    for (const auto text : body) doc.elements.push_back(t.para({text}));
    doc.elements.push_back(container("footer", {t.para({U"f\n"})}));
    return doc;
  };
  const struct {
    const char* name;
    udf_model::Document doc;
    const char* query;
    std::u32string_view with;
    bool batched;
  } cases[] = {
      // A run wholly inside a match goes; the run before takes the text.
      {"inner run", runs(U"abcde\n", {run_at(0, 2), run_at(2, 1, bold), run_at(3, 3)}), "bcd", U"X", true},
      {"inner run, deleted", runs(U"abcde\n", {run_at(0, 2), run_at(2, 1, bold), run_at(3, 3)}), "bcd", U"", true},
      // Across a style change: the first run grows, the second shrinks.
      {"across runs", runs(U"abcd\n", {run_at(0, 2), run_at(2, 3, bold)}), "bc", U"XYZ", true},
      // At a paragraph's start the run behind takes the text.
      {"paragraph start", runs(U"xy\nabc\n", {run_at(0, 3)}, {run_at(3, 4, bold)}), "ab", U"Z", true},
      // Text no run covers (outside the invariants, but a file may hold it):
      // the next run takes it when none ends there.
      {"uncovered gap", runs(U"ab de\n", {run_at(0, 2), run_at(3, 3, bold)}), "d", U"QQ", true},
      {"after uncovered", runs(U"ab de\n", {run_at(0, 2), run_at(3, 3, bold)}), " ", U"--", true},
      // Adjacent matches, shorter, longer and deleted.
      {"adjacent", runs(U"x aaaa\n", {run_at(0, 2), run_at(2, 5, bold)}), "aa", U"b", true},
      {"adjacent, longer", runs(U"x aaaa\n", {run_at(0, 2), run_at(2, 5, bold)}), "aa", U"bbb", true},
      {"adjacent, deleted", runs(U"x aaaa\n", {run_at(0, 2), run_at(2, 5, bold)}), "aa", U"", true},
      // Declined: an empty run in the tree, a deletion from the text's start,
      // runs out of order, a match no run can take text into.
      {"empty run", runs(U"a a\n", {run_at(0, 1), run_at(1, 0, bold), run_at(1, 3)}), "a", U"bb", false},
      {"deletion at the start", runs(U"a a\n", {run_at(0, 4)}), "a", U"", false},
      {"out of order", runs(U"ab ab\n", {run_at(3, 3), run_at(0, 3, bold)}), "b", U"cc", false},
      {"no run", runs(U"ab ab\n", {}), "b", U"cc", false},
      // The body's start: declined only where the cut may take the whole body.
      {"one-paragraph body", with_header({U"ab ab\n"}), "ab", U"", false},
      {"one-paragraph body, longer", with_header({U"ab ab\n"}), "a", U"xyz", false},
      {"header and two paragraphs", with_header({U"ab\n", U"ab\n"}), "ab", U"", true},
      {"header and two paragraphs, longer", with_header({U"ab\n", U"ab\n"}), "b", U"xyz", true},
  };
  for (const auto& c : cases) {
    Editor fast(c.doc), slow(c.doc);
    fast.search(c.query, false);
    slow.search(c.query, false);
    const bool well_formed = editor_core::testing::check_invariants(fast).empty();
    const std::size_t expected = replace_all_one_by_one(slow, c.with);
    const Snapshot before = fast.capture();
    auto count = replace_all_batched(fast, c.with);
    EXPECT_EQ(count.has_value(), c.batched) << c.name;
    if (!count) {
      EXPECT_EQ(fast.capture(), before) << c.name;
      EXPECT_EQ(fast.undo_count(), 0u) << c.name;
      count = fast.replace_all(c.with);
    }
    EXPECT_EQ(*count, expected) << c.name;
    EXPECT_EQ(fast.undo_count(), 1u) << c.name;
    EXPECT_EQ(fast.doc.text, slow.doc.text) << c.name;
    EXPECT_EQ(fast.doc.elements, slow.doc.elements) << c.name;
    if (well_formed) {
      EXPECT_EQ(editor_core::testing::check_invariants(fast), "") << c.name;
    }
  }
}

TEST(Search, AFooterMatchIsClampedToTheBody) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements.push_back(t.para({U"gövde\n"}));
  doc.elements.push_back(container("footer", {t.para({U"alt satır\n"})}));
  Editor ed(std::move(doc));
  EXPECT_EQ(ed.search("satır", false), 1u);
  ed.set_caret(0);
  const auto got = ed.find_next();
  ASSERT_TRUE(got);
  const auto bounds = ed.body_caret_bounds();
  ASSERT_TRUE(bounds);
  EXPECT_EQ(*got, (Range{bounds->second, bounds->second}));
  EXPECT_EQ(ed.search_current, 0u);
}

}  // namespace
