// Caret, selection, movement and undo commands.
#include "sessions_test_support.h"

namespace {

using namespace sessions_test;

// "bir iki üç\ndört beş\n": line one holds offsets 0-10, line two 11-19.
class Moves : public ::testing::Test {
 protected:
  // The second line's eight letters take 11 to 18 and its newline 19, so the text is 20 long: 19
  // is the caret stop before the final newline and 20 the one after it.
  void SetUp() override { id = open(state, typed({U"bir iki üç", U"dört beş"}), dir); }

  // The pair is anchor then caret, not sorted, so a selection made backwards shows as (5, 4) and
  // its direction can be checked.
  std::pair<udf_model::Offset, udf_model::Offset> ends() {
    std::pair<udf_model::Offset, udf_model::Offset> out;
    edit(state, id, [&](DocSession& s) { out = {s.editor.anchor, s.editor.caret}; });
    return out;
  }
  std::u32string selected() {
    std::u32string out;
    edit(state, id, [&](DocSession& s) { out = s.editor.selected_text(); });
    return out;
  }
  // Reads the optional without a check, so it may only be asked for offsets that the caret index
  // can place.
  layout::CaretPlace place(udf_model::Offset offset) {
    layout::CaretPlace out;
    edit(state, id, [&](DocSession& s) { out = *s.caret_index.caret(offset); });
    return out;
  }

  TempFolder dir;
  AppState state{fonts()};
  std::uint64_t id = 0;
};

TEST_F(Moves, EveryDirectionWithAndWithoutSelect) {
  constexpr udf_model::Offset kStart = 5;  // inside "iki"
  // From 5, "wordleft" stops at 4, the start of "iki", and "wordright" at 8, past the blank, at
  // the start of "üç". "docend" differs by select: the bare caret stops at 19, before the final
  // newline, but an extended selection reaches 20 and takes the newline in. "up" has no line above
  // and stays at 5.
  const struct {
    const char* dir;
    bool select;
    udf_model::Offset anchor, caret;
  } cases[] = {
      {"left", false, 4, 4},       {"left", true, 5, 4},        {"right", false, 6, 6},
      {"right", true, 5, 6},       {"wordleft", false, 4, 4},   {"wordleft", true, 5, 4},
      {"wordright", false, 8, 8},  {"wordright", true, 5, 8},   {"docstart", false, 0, 0},
      {"docstart", true, 5, 0},    {"docend", false, 19, 19},   {"docend", true, 5, 20},
      {"home", false, 0, 0},       {"home", true, 5, 0},        {"end", false, 10, 10},
      {"end", true, 5, 10},        {"up", false, 5, 5},         {"up", true, 5, 5},
      // Words outside the table move nothing, and still answer.
      {"Left", false, 5, 5},       {"Left", true, 5, 5},        {"LEFT", false, 5, 5},
      {" left", false, 5, 5},      {"", true, 5, 5},            {"pageup", false, 5, 5},
  };
  for (const auto& c : cases) {
    // The caret is put back before each row, as a move starts from wherever the last one ended and
    // would otherwise carry its selection along.
    ASSERT_TRUE(doc_caret_set(state, id, kStart).ok());
    const auto v = doc_move(state, id, c.dir, c.select);
    ASSERT_TRUE(v.ok()) << c.dir;
    EXPECT_FALSE(v->relayout);
    EXPECT_EQ(ends(), std::make_pair(c.anchor, c.caret)) << '"' << c.dir << "\" select " << c.select;
    // Selection rectangles must be there exactly when the two ends differ, in either direction.
    EXPECT_EQ(v->sel.empty(), c.anchor == c.caret) << c.dir;
  }

  // Down lands on the second line, near the same x.
  for (const bool select : {false, true}) {
    ASSERT_TRUE(doc_caret_set(state, id, kStart).ok());
    const auto v = doc_move(state, id, "down", select);
    ASSERT_TRUE(v.ok());
    const auto [anchor, caret] = ends();
    // Without select the anchor follows the caret; with it the anchor stays at the start.
    EXPECT_EQ(anchor, select ? kStart : caret);
    EXPECT_GE(caret, 11u);
    EXPECT_LE(caret, 19u);
    // Tops grow down the page, so a larger one means a lower line. The x may differ a little,
    // since the caret can only stop between letters.
    EXPECT_GT(v->caret->top_pt, place(kStart).top);
    EXPECT_NEAR(v->caret->x_pt, place(kStart).x, 12.0f);
  }
}

TEST_F(Moves, UpOnTheFirstLineAndDownOnTheLastKeepTheSelection) {
  // The caret is the second argument, 5, so "up" finds no line above, gives 5 back and extends to
  // it; the anchor at 2 survives.
  ASSERT_TRUE(doc_select(state, id, 2, 5).ok());
  ASSERT_TRUE(doc_move(state, id, "up", true).ok());
  EXPECT_EQ(ends(), std::make_pair(udf_model::Offset{2}, udf_model::Offset{5}));
  // The same on the last line: offset 20 lies past the final newline, yet "down" from 15 must not
  // slip to it.
  ASSERT_TRUE(doc_select(state, id, 12, 15).ok());
  const auto v = doc_move(state, id, "down", true);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(ends(), std::make_pair(udf_model::Offset{12}, udf_model::Offset{15}));
  EXPECT_EQ(v->sel.size(), 1u);
}

// "end" leaves both ends at 10, then "home" pulls the caret to 0. The selection runs backwards,
// but its text reads in document order and leaves out the newline at 10.
TEST_F(Moves, EndThenHomeWithSelectTakesTheLine) {
  ASSERT_TRUE(doc_caret_set(state, id, 5).ok());
  ASSERT_TRUE(doc_move(state, id, "end", false).ok());
  const auto v = doc_move(state, id, "home", true);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(selected(), U"bir iki üç");
  EXPECT_EQ(v->sel.size(), 1u);
}

TEST_F(Moves, DocStartThenDocEndWithSelectSelectsAll) {
  ASSERT_TRUE(doc_caret_set(state, id, 13).ok());
  ASSERT_TRUE(doc_move(state, id, "docstart", false).ok());
  const auto v = doc_move(state, id, "docend", true);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(selected(), U"bir iki üç\ndört beş\n");
  // One rectangle for each of the two lines; the trailing newline adds none.
  EXPECT_EQ(v->sel.size(), 2u);
}

// Only the upper bound is checked, 20 being the length of the text. The largest 64-bit value would
// expose a clamp that adds to the offset before comparing, as the sum would wrap round to a small
// number.
TEST_F(Moves, SelectAndCaretSetClampOffsets) {
  EXPECT_TRUE(doc_select(state, id, 3, 1000).ok());
  EXPECT_EQ(ends().first, 3u);
  EXPECT_LE(ends().second, 20u);
  EXPECT_TRUE(doc_caret_set(state, id, std::numeric_limits<std::uint64_t>::max()).ok());
  EXPECT_LE(ends().second, 20u);
}

TEST_F(Moves, CaretPointSetsAndExtends) {
  ASSERT_TRUE(doc_caret_set(state, id, 1).ok());
  // Offset 16 is the second line's start, 11, plus the five characters of "dört ".
  const layout::CaretPlace target = place(16);
  // Just right of the left edge of "b" in "beş", half-way down the line.
  const float y = target.top + target.height / 2;
  // Half a point inside the letter is still nearer its left edge than its right, so the hit is 16
  // and not 17. The anchor stays at 1, so the selection spans both lines.
  auto v = doc_caret_point(state, id, target.page, target.x + 0.5f, y, true);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(ends(), std::make_pair(udf_model::Offset{1}, udf_model::Offset{16}));
  EXPECT_EQ(v->sel.size(), 2u);

  v = doc_caret_point(state, id, target.page, target.x + 0.5f, y, false);
  EXPECT_EQ(ends(), std::make_pair(udf_model::Offset{16}, udf_model::Offset{16}));
  EXPECT_TRUE(v->sel.empty());

  // Beyond the last page or outside every line: the nearest place, no error.
  EXPECT_TRUE(doc_caret_point(state, id, 7, 10.0f, 10.0f, false).ok());
  EXPECT_TRUE(doc_caret_point(state, id, 0, -50.0f, 5000.0f, true).ok());
}

TEST_F(Moves, SelectWordOrTheWholeWrappedParagraph) {
  const std::u32string paragraph = prose(40);
  const std::uint64_t long_id = open(state, typed({paragraph, U"sonraki"}), dir, "uzun.udf");
  // The laid-out lines of the paragraph (the caret stop after a wrapped
  // line's trailing space shares its baseline).
  std::vector<layout::CaretLine> lines;
  // The paragraph's newline sits at paragraph.size(), so lines starting there or later belong to
  // what follows. Neighbours on one baseline count once, which keeps the extra stop after a
  // trailing blank from passing for a fourth line.
  edit(state, long_id, [&](DocSession& s) {
    for (const auto& line : s.caret_index.lines()) {
      if (line.start >= paragraph.size() || line.spans.empty()) continue;
      if (lines.empty() || lines.back().baseline != line.baseline) lines.push_back(line);
    }
  });
  // Must stop the test on failure, since lines[1] is read next.
  ASSERT_EQ(lines.size(), 3u) << "the paragraph must wrap on three lines";
  const layout::CaretLine& middle = lines[1];
  // Half-way between the left edge of the first span and the right edge of the last, so the point
  // is well inside the row's text.
  const float x = (middle.spans.front().x0 + middle.spans.back().x1) / 2;
  const float y = middle.top + middle.height / 2;

  auto v = doc_select_word(state, long_id, middle.page, x, y, false);
  ASSERT_TRUE(v.ok());
  std::u32string word;
  edit(state, long_id, [&](DocSession& s) { word = s.editor.selected_text(); });
  EXPECT_EQ(word, U"kelime");
  EXPECT_EQ(v->sel.size(), 1u);

  v = doc_select_word(state, long_id, middle.page, x, y, true);
  ASSERT_TRUE(v.ok());
  edit(state, long_id, [&](DocSession& s) {
    // The bounds reach past the middle row to the paragraph's start and end, but stop before its
    // newline.
    EXPECT_EQ(s.editor.selection_bounds(), std::make_pair(udf_model::Offset{0}, paragraph.size()));
  });
  EXPECT_EQ(v->sel.size(), 3u);
  EXPECT_FALSE(v->relayout);
}

TEST_F(Moves, UndoAndRedoLayOutAgain) {
  const auto before = doc_state(state, id);
  ASSERT_TRUE(before.ok());
  // Nothing to undo: still a relayout, and nothing changed.
  auto v = doc_undo(state, id);
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(v->relayout);
  EXPECT_FALSE(v->can_undo);
  // A relayout raises a page's version only if that page changed, so pages already drawn stay
  // valid.
  EXPECT_EQ(v->page_ver, before->page_ver);
  v = doc_redo(state, id);
  EXPECT_TRUE(v->relayout);
  EXPECT_FALSE(v->can_redo);

  // Typing at 3 turns "bir" into "birlik". The relayout inside the body is what counts the change:
  // the page goes from version 0 to 1.
  edit(state, id, [&](DocSession& s) {
    s.editor.set_caret(3);
    s.editor.insert(U"lik");
    relayout_doc(s, state.fonts);
  });
  v = doc_undo(state, id);
  ASSERT_TRUE(v.ok());
  EXPECT_FALSE(v->can_undo);
  EXPECT_TRUE(v->can_redo);
  // Versions only count up: undo restores the old text yet gives 2, not 0, and redo gives 3. A
  // page image kept under an earlier version is thus not mistaken for the present one.
  EXPECT_EQ(v->page_ver, (std::vector<std::uint64_t>{2}));
  edit(state, id, [](DocSession& s) { EXPECT_EQ(s.editor.doc.text, U"bir iki üç\ndört beş\n"); });
  v = doc_redo(state, id);
  EXPECT_TRUE(v->can_undo);
  EXPECT_FALSE(v->can_redo);
  EXPECT_EQ(v->page_ver, (std::vector<std::uint64_t>{3}));
  edit(state, id, [](DocSession& s) { EXPECT_EQ(s.editor.doc.text, U"birlik iki üç\ndört beş\n"); });
}

}  // namespace
