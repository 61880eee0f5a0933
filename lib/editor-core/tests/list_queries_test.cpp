// Text-list questions on documents: which paragraphs are items, the marker
// at an offset, the format of an item as its list decides it, and the
// markers that are formatted together.
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "build.h"
#include "editor_core/editor.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using text_list::ListFormat;
using text_list::ListKind;
using Range = std::pair<Offset, Offset>;

udf_model::Document paragraphs(std::initializer_list<std::u32string_view> texts) {
  udf_model::Document doc = bare();
  Text t(doc);
  for (const auto text : texts) doc.elements.push_back(t.para({text}));
  return doc;
}

TEST(ListQueries, WhichParagraphsAreItems) {
  const struct {
    std::u32string_view text;
    Offset marker;  // 0: not an item
    std::uint8_t kind;
  } cases[] = {
      {U"1.\tA\n", 3, 2},     {U"a)\tB\n", 3, 2},       {U"iv.\tC\n", 4, 2},   {U"•\tD\n", 2, 1},
      {U"1.2.\tE\n", 5, 2},   {U"1. F\n", 0, 0},        {U"-\tG\n", 0, 0},     {U"Ab.\tH\n", 0, 0},
      {U"abc.\tI\n", 0, 0},   {U"123456789.\tJ\n", 0, 0}, {U"1.2\tK\n", 0, 0}, {U"\n", 0, 0},
  };
  for (const auto& c : cases) {
    Editor ed(paragraphs({U"x\n", c.text}));
    const std::string name = base::encode_utf8(c.text);
    for (Offset at = 2; at < 2 + c.text.size(); ++at) {
      const auto item = ed.text_list_item_at(at);
      if (c.marker == 0) {
        EXPECT_EQ(item, std::nullopt) << name;
        continue;
      }
      // Inside the marker and after it: the paragraph's marker.
      EXPECT_EQ(item, (TextListItem{1, 2, c.marker})) << name << " at " << at;
    }
    EXPECT_EQ(ed.text_list_item_at(1), std::nullopt) << name;
    ed.set_caret(2 + c.text.size() - 1);
    EXPECT_EQ(ed.text_list_marker_kind(), c.kind) << name;
  }
}

TEST(ListQueries, TheFirstItemOfAListDecidesItsNumbering) {
  const ListFormat lower_alpha{U'.', ListKind{ListKind::LowerAlpha}};
  const ListFormat lower_roman{U'.', ListKind{ListKind::LowerRoman}};
  const struct {
    std::vector<std::u32string_view> texts;
    std::size_t item;
    std::optional<ListFormat> format;
  } cases[] = {
      {{U"a.\t1\n", U"b.\t2\n", U"c.\t3\n", U"d.\t4\n", U"e.\t5\n", U"f.\t6\n", U"g.\t7\n", U"h.\t8\n",
        U"i.\t9\n"},
       8,
       lower_alpha},
      {{U"i.\t1\n", U"ii.\t2\n"}, 0, lower_roman},
      {{U"iv.\t4\n", U"v.\t5\n"}, 1, lower_roman},  // roman five, not the letter v
      {{U"v.\t1\n"}, 0, lower_alpha},
      {{U"h.\t8\n", U"x\n", U"i.\t9\n"}, 2, lower_roman},    // not adjacent: a list of its own
      {{U"h.\t8\n", U"i)\t9\n"}, 1, ListFormat{U')', ListKind{ListKind::LowerRoman}}},  // another delimiter
      {{U"a.\t1\n", U"iv.\t2\n"}, 1, lower_roman},  // "iv" does not read as letters: its own guess
      {{U"a.\t1\n", U"ii.\t2\n"}, 1, lower_alpha},  // "ii" does: the 35th letter item
      {{U"1.\t1\n", U"•\t2\n"}, 1, ListFormat{U' ', ListKind{ListKind::Bullet, U'•'}}},
      {{U"x\n"}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    udf_model::Document doc = bare();
    Text t(doc);
    for (const auto text : c.texts) doc.elements.push_back(t.para({text}));
    Editor ed(doc);
    EXPECT_EQ(Editor::resolve_list_format(ed.region_spans(), c.item, ed.doc.text), c.format)
        << base::encode_utf8(c.texts[c.item]);
    ed.set_caret(ed.region_spans()[c.item].start + 1);
    EXPECT_EQ(ed.current_text_list_format(), c.format);
  }
  // Paragraphs of one cell are siblings; the next cell starts a list anew.
  udf_model::Document doc = bare();
  Text t(doc);
  Element a = t.para({U"a.\t1\n"}), h = t.para({U"h.\t8\n"}), i = t.para({U"i.\t9\n"});
  doc.elements = {table_of({{{a, h}, {i}}}), t.para({U"\n"})};
  Editor ed(doc);
  EXPECT_EQ(Editor::resolve_list_format(ed.region_spans(), 1, ed.doc.text), lower_alpha);
  EXPECT_EQ(Editor::resolve_list_format(ed.region_spans(), 2, ed.doc.text), lower_roman);
  EXPECT_EQ(Editor::resolve_list_format(ed.region_spans(), 9, ed.doc.text), std::nullopt);
}

TEST(ListQueries, LinkedMarkersAreTheListOfTheSelectedMarker) {
  // "1.→A" [0, 5), "a)→B" [5, 10), "3.→C" [10, 15), "•→D" [15, 19), "•→E" [19, 23).
  Editor ed(paragraphs({U"1.\tA\n", U"a)\tB\n", U"3.\tC\n", U"•\tD\n", U"•\tE\n"}));
  const struct {
    Offset anchor, caret;
    std::vector<Range> linked;
  } cases[] = {
      {5, 8, {{0, 3}, {5, 8}, {10, 13}}},  // numbered markers of any kind belong together
      {8, 5, {{0, 3}, {5, 8}, {10, 13}}},
      {15, 17, {{15, 17}, {19, 21}}},      // the bullets after them do not
      {5, 7, {}},                          // part of a marker
      {5, 9, {}},                          // a marker and some text
      {6, 9, {}},
      {5, 5, {}},
  };
  for (const auto& c : cases) {
    ed.set_selection(c.anchor, c.caret);
    EXPECT_EQ(ed.linked_list_markers(), c.linked) << c.anchor << " " << c.caret;
  }
}

TEST(ListQueries, OnlyTheCurrentRegionsParagraphsCount) {
  udf_model::Document doc = bare();
  Text t(doc);
  Element header = container("header", {t.para({U"•\tH\n"})});  // [0, 4)
  Element body = t.para({U"plain\n"});                          // [4, 10)
  doc.elements = {header, body};
  Editor ed(doc);
  EXPECT_EQ(ed.text_list_item_at(2), std::nullopt);  // before the body's first paragraph
  EXPECT_EQ(ed.text_list_item_at(6), std::nullopt);
  ed.region = Editor::kRegionHeader;
  EXPECT_EQ(ed.text_list_item_at(1), (TextListItem{0, 0, 2}));
  EXPECT_EQ(ed.text_list_item_at(6), (TextListItem{0, 0, 2}));  // the header's last paragraph
  ed.set_caret(3);
  EXPECT_EQ(ed.text_list_marker_kind(), 1);
  ed.set_selection(0, 2);
  EXPECT_EQ(ed.linked_list_markers(), (std::vector<Range>{{0, 2}}));
}

}  // namespace
