// Styled pieces of a range and the primitive edits of text and offsets.
#include "editor_core/runs.h"

#include <gtest/gtest.h>

#include "build.h"
#include "editor_core/editor.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using udf_model::CharStyle;

// Lists start and length in stored order, pictures and other objects included, so the tests see
// splits and shifts of both kinds of inline.
std::vector<std::pair<Offset, Offset>> ranges_of(const Element& e) {
  std::vector<std::pair<Offset, Offset>> out;
  for (const auto& in : e.paragraph()->inlines) out.emplace_back(in.start(), in.length());
  return out;
}

CharStyle bold() {
  CharStyle s;
  s.bold = true;
  return s;
}

// The paragraph leaves offsets 0 and 5 without a run and stores its runs out of order. Reading
// must sort them, fill the gaps with the default style and join equal neighbours.
TEST(RunsInWith, UncoveredTextIsDefaultAndEqualNeighboursMerge) {
  udf_model::Document doc = bare();
  doc.text = U"abcdefgh\n";
  // Unsorted on purpose; [1,3) bold, [3,5) bold (merges), [6,9) plain with a link.
  Inline link = run_at(6, 3);
  link.run()->attrs["urlLinkData"] = "https://a";
  doc.elements = {paragraph_of({link, run_at(3, 2, bold()), run_at(1, 2, bold())})};
  const Editor editor(doc);
  // The end 100 is cut to the text's nine characters. The pieces are [0, 1) default, [1, 5) bold
  // from two runs, [5, 6) default and [6, 9) with the link.
  const auto segs = runs_in_with(editor, 0, 100);
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_EQ(segs[0], (RunSegment{U"a", CharStyle{}, {}}));
  EXPECT_EQ(segs[1], (RunSegment{U"bcde", bold(), {}}));
  EXPECT_EQ(segs[2], (RunSegment{U"f", CharStyle{}, {}}));
  EXPECT_EQ(segs[3].text, U"gh\n");
  EXPECT_EQ(segs[3].attrs.at("urlLinkData"), "https://a");

  // A range inside one run; an empty range; other characters in place of the text.
  EXPECT_EQ(runs_in_with(editor, 2, 4), (std::vector<RunSegment>{{U"cd", bold(), {}}}));
  EXPECT_TRUE(runs_in_with(editor, 4, 4).empty());
  // A range whose end lies before its start counts as empty.
  EXPECT_TRUE(runs_in_with(editor, 5, 2).empty());
  // The substitute text is counted from the start of the range: offsets 1 and 2 are bold and take
  // Y and Z. The W lies behind the range and is not used.
  EXPECT_EQ(runs_in_with(editor, 0, 3, U"XYZW")[1].text, U"YZ");
}

// Offsets 2 and 3 belong to both runs. The earlier run keeps them, so the second one contributes
// only "ef" and no character appears twice.
TEST(RunsInWith, OverlappingRunsGiveEachCharacterOnce) {
  udf_model::Document doc = bare();
  doc.text = U"abcdef";
  doc.elements = {paragraph_of({run_at(0, 4, bold()), run_at(2, 4)})};
  const auto segs = runs_in_with(Editor(doc), 0, 6);
  std::u32string all;
  for (const auto& s : segs) all += s.text;
  EXPECT_EQ(all, U"abcdef");
  EXPECT_EQ(segs[0].text, U"abcd");
}

// Covers the arithmetic behind deleting and inserting text: clamp_offsets takes a range out of the
// inlines, shift_starts moves those behind a position, and splice_buffer changes the characters
// themselves.
TEST(OffsetEdits, ClampShiftAndSplice) {
  struct Case {
    const char* name;
    Offset start, length;
    Offset from, to;
    Offset want_start, want_length;
  };
  // The deleted range is [2, 5) except in the last row. A run [4, 8) loses its first character and
  // moves to 2 with length 3; a run lying inside the range stays in the list with length 0, and an
  // empty range changes nothing.
  const Case clamps[] = {
      {"covers the range", 0, 10, 2, 5, 0, 7},
      {"inside the range", 3, 1, 2, 5, 2, 0},
      {"behind the range", 6, 2, 2, 5, 3, 2},
      {"ends in the range", 0, 3, 2, 5, 0, 2},
      {"starts in the range", 4, 4, 2, 5, 2, 3},
      {"before the range", 0, 2, 2, 5, 0, 2},
      {"empty range", 3, 4, 5, 5, 3, 4},
  };
  for (const auto& c : clamps) {
    std::vector<Element> list{paragraph_of({run_at(c.start, c.length)})};
    clamp_offsets(list, c.from, c.to);
    EXPECT_EQ(ranges_of(list[0]), (std::vector<std::pair<Offset, Offset>>{{c.want_start, c.want_length}})) << c.name;
  }

  std::vector<Element> list{paragraph_of({run_at(1, 2), run_at(5, 1), object_at("image", 8)})};
  // Starts at or behind 5 move, the picture's too: 5 - 7 stops at 0 and 8 - 7 gives 1, while the
  // run at 1 stays.
  shift_starts(list, 5, -7);  // stops at 0
  EXPECT_EQ(ranges_of(list[0]), (std::vector<std::pair<Offset, Offset>>{{1, 2}, {0, 1}, {1, 1}}));
  list = {paragraph_of({run_at(kMaxOffset - 1, 0), run_at(3, 1)})};
  // The run at 3 moves to 8, which shows that a start equal to the position is shifted as well.
  shift_starts(list, 3, 5);  // saturates at the largest offset
  EXPECT_EQ(ranges_of(list[0]), (std::vector<std::pair<Offset, Offset>>{{kMaxOffset, 0}, {8, 1}}));

  std::u32string text = U"abcdef";
  splice_buffer(text, 2, 4, U"XYZ");
  EXPECT_EQ(text, U"abXYZef");
  splice_buffer(text, 5, 2, U"-");  // to below from counts as from
  EXPECT_EQ(text, U"abXYZ-ef");
  // Positions past the end are cut to the length, so the text is appended.
  splice_buffer(text, 100, 200, U"!");
  EXPECT_EQ(text, U"abXYZ-ef!");
}

// Changing part of a run must split it, or the change would reach characters outside the range.
// [0, 10) with the range [3, 5) becomes three runs, and just the middle one turns bold.
TEST(OffsetEdits, ApplyRunInRangeSplitsAtBothEnds) {
  std::vector<Element> list{paragraph_of({run_at(0, 10), object_at("image", 10), run_at(11, 3)})};
  apply_char_style_range(list, 3, 5, [](CharStyle& s) { s.bold = true; });
  // This refers to the list of inlines and not to one of them, so the indexes used after the
  // second call see the newly split runs.
  const auto& in = list[0].paragraph()->inlines;
  EXPECT_EQ(ranges_of(list[0]), (std::vector<std::pair<Offset, Offset>>{{0, 3}, {3, 2}, {5, 5}, {10, 1}, {11, 3}}));
  EXPECT_FALSE(in[0].run()->style.bold);
  EXPECT_TRUE(in[1].run()->style.bold);
  EXPECT_FALSE(in[2].run()->style.bold);

  // The range covers a picture and the start of the next run; attributes change too.
  apply_run_in_range(list, 9, 12, [](Inline::Run& r) { r.attrs["urlLinkData"] = "x"; });
  // The ends 9 and 12 split [5, 10) and [11, 14). The picture at 10 lies in the range but is
  // neither split nor given the attribute.
  EXPECT_EQ(ranges_of(list[0]),
            (std::vector<std::pair<Offset, Offset>>{{0, 3}, {3, 2}, {5, 4}, {9, 1}, {10, 1}, {11, 1}, {12, 2}}));
  EXPECT_EQ(in[3].run()->attrs.count("urlLinkData"), 1u);
  EXPECT_EQ(in[4].element()->attrs.count("urlLinkData"), 0u);
  EXPECT_EQ(in[5].run()->attrs.count("urlLinkData"), 1u);
  EXPECT_EQ(in[6].run()->attrs.count("urlLinkData"), 0u);

  int visited = 0;
  // Visiting doesn't split: runs that merely overlap the range are passed whole, and the list
  // stays as it is.
  for_each_run_in_range(list, 4, 10, [&](const Inline::Run&) { ++visited; });
  EXPECT_EQ(visited, 3);  // [3,5), [5,9), [9,10): the picture is not a run
}

// Inserted characters belong to no run until a neighbour grows over them. The caller has already
// shifted the runs, so the run behind starts at position plus length, 3 + 2 = 5.
TEST(OffsetEdits, GrowRunPicksTheRunBeforeOrBehind) {
  struct Case {
    const char* name;
    bool prefer_before;
    Offset at;
    std::vector<std::pair<Offset, Offset>> want;
  };
  // Runs [0,3) and [5,8) after two characters went in at 3 and were shifted.
  const Case cases[] = {
      {"before: the run ending at the position", true, 3, {{0, 5}, {5, 3}}},
      {"behind: the run the shift pushed back", false, 3, {{0, 3}, {3, 5}}},
  };
  for (const auto& c : cases) {
    std::vector<Element> list{paragraph_of({run_at(0, 3), run_at(5, 3)})};
    // The result tells whether a run was found to grow. Growing forwards changes the length alone;
    // growing backwards also moves the start, so [5, 8) becomes [3, 8).
    EXPECT_TRUE(grow_run_in_elements(list, c.at, 2, c.prefer_before)) << c.name;
    EXPECT_EQ(ranges_of(list[0]), c.want) << c.name;
  }
  // At a paragraph start (prefer-before false) the first run grows backwards.
  std::vector<Element> list{paragraph_of({run_at(0, 3)}), paragraph_of({run_at(5, 2)})};
  EXPECT_TRUE(grow_run_in_elements(list, 3, 2, false));
  EXPECT_EQ(ranges_of(list[1]), (std::vector<std::pair<Offset, Offset>>{{3, 4}}));
  // Between two pictures nothing can grow.
  list = {paragraph_of({object_at("image", 0), object_at("image", 3)})};
  // Objects keep their length, so with no run on either side the call returns false.
  EXPECT_FALSE(grow_run_in_elements(list, 1, 2, true));
}

TEST(OffsetEdits, SplitKeepNewlines) {
  using P = SplitPiece;
  // Each line feed is a piece of its own with empty text, and two in a row have no empty text
  // piece between them. Carriage returns are dropped and don't separate, so "x\ry" stays one
  // piece.
  EXPECT_EQ(split_keep_newlines(U"a\n\nb"), (std::vector<P>{{false, U"a"}, {true, {}}, {true, {}}, {false, U"b"}}));
  EXPECT_EQ(split_keep_newlines(U"\r\n"), (std::vector<P>{{true, {}}}));
  EXPECT_EQ(split_keep_newlines(U"x\ry"), (std::vector<P>{{false, U"xy"}}));
  EXPECT_TRUE(split_keep_newlines(U"").empty());
}

TEST(OffsetEdits, StyleCoveringAndPruning) {
  std::vector<Element> list{paragraph_of({run_at(0, 4), run_at(2, 4, bold())}),
                            paragraph_of({run_at(6, 0), object_at("image", 6, 0), object_at("barcode", 6, 0),
                                          object_at("bookmark", 6, 0), object_at("image", 6)})};
  std::optional<CharStyle> style;
  // Offset 3 lies in both [0, 4) and [2, 6). Unlike runs_in_with, where the earlier run keeps a
  // shared character, the later one decides here.
  run_style_covering::walk(list, 3, style);
  EXPECT_EQ(style, bold());  // the last covering run wins
  // Italic is set as a marker that would be lost if the walk wrote anything. The run at 6 has
  // length 0 and so covers no character.
  style = CharStyle{};
  style->italic = true;
  run_style_covering::walk(list, 6, style);  // no run covers it: unchanged
  EXPECT_TRUE(style->italic);

  // Removes the run, image and barcode of length 0. The bookmark stays although it is empty too,
  // and so does the image that covers a character.
  prune_empty_runs(list);
  const auto& kept = list[1].paragraph()->inlines;
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].element()->name, "bookmark");
  EXPECT_EQ(kept[1].element()->name, "image");
}

}  // namespace
