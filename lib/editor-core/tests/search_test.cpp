// Find and replace: the Turkish fold, leftmost non-overlapping matches,
// wrapping in both directions, replacing one match and all of them as one
// undo entry, and the matches replacing must leave alone.
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/search.h"
#include "editor_core/testing/invariants.h"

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
  const struct {
    std::u32string_view text, query;
    bool match_case;
    Ranges matches;
  } cases[] = {
      {U"ı I i İ", U"I", false, {{0, 1}, {2, 3}}},
      {U"ı I i İ", U"i", false, {{4, 5}, {6, 7}}},
      {U"ı I i İ", U"İ", false, {{4, 5}, {6, 7}}},
      {U"ı I i İ", U"I", true, {{2, 3}}},
      {U"aaaa", U"aa", false, {{0, 2}, {2, 4}}},
      {U"aaa", U"aa", false, {{0, 2}}},
      {U"DİLEKÇE dilekçe", U"dilekçe", false, {{0, 7}, {8, 15}}},
      {U"DİLEKÇE dilekçe", U"dilekçe", true, {{8, 15}}},
      {U"abc", U"", false, {}},
      {U"ab", U"abc", false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_matches(c.text, c.query, c.match_case), c.matches)
        << base::encode_utf8(c.text) << " / " << base::encode_utf8(c.query);
  }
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
