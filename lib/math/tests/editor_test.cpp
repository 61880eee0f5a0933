// The structural formula editor as the formula box drives it: keys in, the
// formula text and the cursor out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "layout_faces.h"
#include "math/edit/editor.h"
#include "math/edit/latex.h"
#include "math/parser.h"
#include "math/testing/tree.h"

namespace {

using math::List;
using math::Path;
using math::PathStep;
using math::SlotKind;
using math::Tag;
using math::edit::MathEditor;
using math::edit::Position;

// Types the keys: "^" and "_" are the script keys, everything else a
// character.
void type(MathEditor& e, std::u32string_view keys) {
  for (const char32_t c : keys) {
    if (c == U'^' || c == U'_') {
      e.insert_script(c == U'^');
    } else {
      e.insert_char(c);
    }
  }
}

Position at(Path path, std::uint32_t index) { return {std::move(path), index}; }

}  // namespace

namespace math::edit {
void PrintTo(const Position& p, std::ostream* out) {
  *out << "(";
  for (const PathStep& s : p.path) *out << s.atom << "." << s.cell << "." << static_cast<int>(s.kind) << " ";
  *out << "@" << p.index << ")";
}
}  // namespace math::edit

namespace {

TEST(Editor, Typing) {
  struct Case {
    std::u32string keys;
    std::string text;
    Position cursor;
  };
  const std::vector<Case> cases = {
      {U"x^2 +1", "x^{2}+1", at({}, 3)},
      // The same script key leaves a script; the other one switches to the
      // other script of the same base.
      {U"x^2^3", "x^{2}3", at({}, 2)},
      {U"x^2_i", "x^{2}_{i}", at({{0, 0, SlotKind::Subscript}}, 1)},
      {U"x_i^", "x_{i}", at({{0, 0, SlotKind::Superscript}}, 0)},
      // The fence closes itself: its closing key steps over it.
      {U"(a)", "\\left( a \\right)", at({}, 1)},
      {U"(a)b", "\\left( a \\right)b", at({}, 2)},
      {U"[a", "\\left[ a \\right]", at({{0, 0, SlotKind::FenceBody}}, 1)},
      // A closing key elsewhere is a character.
      {U")", ")", at({}, 1)},
      {U"(a]", "\\left( a] \\right)", at({{0, 0, SlotKind::FenceBody}}, 2)},
      // Space outside a script is a character (written in text mode).
      {U"a b", "a\\text{ }b", at({}, 3)},
  };
  for (const Case& c : cases) {
    MathEditor e;
    type(e, c.keys);
    EXPECT_EQ(e.to_latex(), c.text) << std::string(c.keys.begin(), c.keys.end());
    EXPECT_EQ(e.cursor(), c.cursor) << std::string(c.keys.begin(), c.keys.end());
    EXPECT_EQ(math::parse(e.to_latex()), math::testing::normalized(e.root()));
  }
}

TEST(Editor, ScriptAtTheStartGetsAnEmptyBase) {
  MathEditor e;
  e.insert_script(true);
  ASSERT_EQ(e.root().size(), 1u);
  EXPECT_EQ(e.root()[0].tag(), Tag::Empty);
  ASSERT_TRUE(e.root()[0].sup.has_value());
  EXPECT_EQ(e.cursor(), at({{0, 0, SlotKind::Superscript}}, 0));
  type(e, U"2");
  EXPECT_EQ(e.to_latex(), "^{2}");
}

TEST(Editor, StructuresAroundTheSelection) {
  struct Case {
    void (*op)(MathEditor&);
    std::string text;
    Position cursor;
  };
  const std::vector<Case> cases = {
      {[](MathEditor& e) { e.insert_frac(); }, "\\frac{a+b}{}", at({{0, 0, SlotKind::Denominator}}, 0)},
      {[](MathEditor& e) { e.insert_sqrt(); }, "\\sqrt{a+b}", at({}, 1)},
      {[](MathEditor& e) { e.insert_root(); }, "\\sqrt[]{a+b}", at({}, 1)},
      {[](MathEditor& e) { e.insert_accent(math::kVec); }, "\\vec{a+b}", at({}, 1)},
      {[](MathEditor& e) { e.insert_fenced(U'[', U')'); }, "\\left[ a+b \\right)", at({}, 1)},
      {[](MathEditor& e) { e.insert_func("sin"); }, "\\sin ", at({}, 1)},
      {[](MathEditor& e) { e.insert_latex("y"); }, "y", at({}, 1)},
      {[](MathEditor& e) { e.insert_char(U'z'); }, "z", at({}, 1)},
  };
  for (const Case& c : cases) {
    MathEditor e = MathEditor::from_latex("a+b");
    e.select_all();
    c.op(e);
    EXPECT_EQ(e.to_latex(), c.text);
    EXPECT_EQ(e.cursor(), c.cursor) << c.text;
    EXPECT_FALSE(e.has_selection());
  }
}

TEST(Editor, EmptyStructuresAreEntered) {
  MathEditor e;
  e.insert_frac();
  EXPECT_EQ(e.cursor(), at({{0, 0, SlotKind::Numerator}}, 0));
  MathEditor m;
  m.insert_matrix(0, 3, math::kParenMatrix);
  EXPECT_EQ(m.cursor(), at({{0, 0, SlotKind::Cell}}, 0));
  EXPECT_EQ(m.root()[0].as<math::field::Matrix>()->rows.size(), 1u);
  EXPECT_EQ(m.root()[0].as<math::field::Matrix>()->rows[0].size(), 3u);
  MathEditor r;
  r.insert_root();
  EXPECT_EQ(r.cursor(), at({{0, 0, SlotKind::Radicand}}, 0));
}

TEST(Editor, BigOperatorLimitsAndVerticalMovement) {
  const math::MathContext context = mathtest::cambria();
  MathEditor e;
  e.insert_bigop(U'\u2211');
  EXPECT_EQ(e.cursor(), at({{0, 0, SlotKind::Subscript}}, 0));
  type(e, U"i");
  EXPECT_TRUE(e.move_up(context, 48));
  EXPECT_EQ(e.cursor().path, Path({{0, 0, SlotKind::Superscript}}));
  type(e, U"n");
  EXPECT_TRUE(e.move_down(context, 48));
  EXPECT_EQ(e.cursor().path, Path({{0, 0, SlotKind::Subscript}}));
  EXPECT_EQ(e.to_latex(), "\\sum ^{n}_{i}");

  // Numerator and denominator; a script of the atom before the cursor; out
  // to the enclosing list; nothing above the top.
  MathEditor f = MathEditor::from_latex("\\frac{ab}{c}x^{2}");
  EXPECT_TRUE(f.move_up(context, 48));
  EXPECT_EQ(f.cursor().path, Path({{1, 0, SlotKind::Superscript}}));
  EXPECT_TRUE(f.move_down(context, 48));
  EXPECT_EQ(f.cursor(), at({}, 2));
  EXPECT_FALSE(f.move_down(context, 48));
  MathEditor g = MathEditor::from_latex("\\frac{ab}{c}");
  g.move_left();  // end of the denominator
  EXPECT_EQ(g.cursor(), at({{0, 0, SlotKind::Denominator}}, 1));
  EXPECT_TRUE(g.move_up(context, 48));
  EXPECT_EQ(g.cursor().path, Path({{0, 0, SlotKind::Numerator}}));
}

TEST(Editor, Backspace) {
  struct Case {
    std::string formula;
    std::vector<char> moves;  // 'l' left, 'r' right from the end
    std::string text;
    Position cursor;
  };
  const std::vector<Case> cases = {
      // Right after a structure: the whole structure goes.
      {"a\\frac{1}{2}", {}, "a", at({}, 1)},
      // The start of the top-level list: nothing.
      {"ab", {'l', 'l'}, "ab", at({}, 0)},
      // The start of a denominator: to the end of the numerator.
      {"\\frac{12}{3}", {'l', 'l'}, "\\frac{12}{3}", at({{0, 0, SlotKind::Numerator}}, 2)},
      // The start of a subscript under a superscript: to the superscript's end.
      {"x_{i}^{2}", {'l', 'l'}, "x^{2}_{i}", at({{0, 0, SlotKind::Superscript}}, 1)},
      // The start of a non-empty superscript: before its base, nothing deleted.
      {"x^{2}", {'l', 'l'}, "x^{2}", at({}, 0)},
      // The start of a non-empty radicand: before the radical.
      {"\\sqrt{a}", {'l', 'l'}, "\\sqrt{a}", at({}, 0)},
  };
  for (const Case& c : cases) {
    MathEditor e = MathEditor::from_latex(c.formula);
    for (const char m : c.moves) m == 'l' ? e.move_left() : e.move_right();
    e.backspace();
    EXPECT_EQ(e.to_latex(), c.text) << c.formula;
    EXPECT_EQ(e.cursor(), c.cursor) << c.formula;
  }

  // An otherwise empty structure goes with the backspace out of it.
  for (const auto op : {+[](MathEditor& e) { e.insert_frac(); }, +[](MathEditor& e) { e.insert_sqrt(); },
                        +[](MathEditor& e) { e.insert_matrix(2, 2, 0); },
                        +[](MathEditor& e) { e.insert_fenced(U'(', U')'); }}) {
    MathEditor e = MathEditor::from_latex("a");
    op(e);
    EXPECT_TRUE(e.backspace());
    EXPECT_EQ(e.to_latex(), "a");
    EXPECT_EQ(e.cursor(), at({}, 1));
  }
  // A fraction with a denominator stays.
  MathEditor e = MathEditor::from_latex("\\frac{}{2}");
  e.move_left();
  e.move_left();
  e.move_left();
  EXPECT_EQ(e.cursor(), at({{0, 0, SlotKind::Numerator}}, 0));
  EXPECT_FALSE(e.backspace());
  EXPECT_EQ(e.to_latex(), "\\frac{}{2}");
  EXPECT_EQ(e.cursor(), at({}, 0));
}

TEST(Editor, DeleteForwardAndSelections) {
  MathEditor e = MathEditor::from_latex("abc");
  EXPECT_FALSE(e.delete_fwd());  // at the end
  e.move_left();
  e.move_left();
  EXPECT_TRUE(e.delete_fwd());
  EXPECT_EQ(e.to_latex(), "ac");

  // A keyboard selection climbs out of a slot as the whole atom.
  MathEditor s = MathEditor::from_latex("a\\frac{b}{c}d");
  s.move_left();
  s.move_left();  // end of the denominator
  EXPECT_TRUE(s.select_right());
  EXPECT_TRUE(s.select_right());
  EXPECT_EQ(s.cursor(), at({}, 3));
  EXPECT_EQ(s.selected_latex(), "\\frac{b}{c}d");
  EXPECT_TRUE(s.delete_selection());
  EXPECT_EQ(s.to_latex(), "a");
  EXPECT_FALSE(s.delete_selection());

  // Select all in a denominator selects only the denominator.
  MathEditor d = MathEditor::from_latex("x+\\frac{a}{bc}");
  d.move_left();
  d.select_all();
  EXPECT_EQ(d.selected_latex(), "bc");
  EXPECT_TRUE(d.delete_selection());
  EXPECT_EQ(d.to_latex(), "x+\\frac{a}{}");
  d.select_all();  // an empty list: no selection
  EXPECT_FALSE(d.has_selection());
}

TEST(Editor, LeftAndRightVisitEveryPositionInOrder) {
  MathEditor e = MathEditor::from_latex("\\sqrt[n]{a}^{2}b");
  std::vector<Position> backwards{e.cursor()};
  while (e.move_left()) backwards.push_back(e.cursor());
  const std::vector<Position> expected = {
      at({}, 0),
      at({{0, 0, SlotKind::Index}}, 0),
      at({{0, 0, SlotKind::Index}}, 1),
      at({{0, 0, SlotKind::Radicand}}, 0),
      at({{0, 0, SlotKind::Radicand}}, 1),
      at({{0, 0, SlotKind::Superscript}}, 0),
      at({{0, 0, SlotKind::Superscript}}, 1),
      at({}, 1),
      at({}, 2),
  };
  EXPECT_EQ(std::vector<Position>(backwards.rbegin(), backwards.rend()), expected);
  for (std::size_t i = 1; i < expected.size(); ++i) {
    EXPECT_TRUE(e.move_right());
    EXPECT_EQ(e.cursor(), expected[i]);
  }
  EXPECT_FALSE(e.move_right());
}

TEST(Editor, UndoAndRedo) {
  MathEditor e;
  type(e, U"abcde");
  for (const char* text : {"abcd", "abc", "ab", "a", ""}) {
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(e.to_latex(), text);
  }
  EXPECT_FALSE(e.undo());
  EXPECT_TRUE(e.redo());
  EXPECT_TRUE(e.redo());
  EXPECT_EQ(e.to_latex(), "ab");
  EXPECT_EQ(e.cursor(), at({}, 2));
  type(e, U"x");  // a change empties the redo list
  EXPECT_FALSE(e.redo());

  // Snapshots equal to the current tree are skipped: restyling with the
  // font the atoms have changes nothing but still snapshots.
  MathEditor s = MathEditor::from_latex("ab");
  s.select_all();
  EXPECT_TRUE(s.set_selection_font(0));
  EXPECT_TRUE(s.set_selection_font(0));
  EXPECT_EQ(s.undo_depth(), 1u);
  EXPECT_FALSE(s.undo());  // the only snapshot equals the formula
  EXPECT_EQ(s.to_latex(), "ab");

  // A tree equal to the newest snapshot is not pushed twice; undo skips the
  // equal one and reaches the one before.
  MathEditor t;
  type(t, U"a");
  t.snap();
  t.snap();
  EXPECT_EQ(t.undo_depth(), 2u);
  EXPECT_TRUE(t.undo());
  EXPECT_EQ(t.to_latex(), "");

  // Operations that change nothing leave the history alone.
  MathEditor n;
  type(n, U"a");
  EXPECT_TRUE(n.undo());
  EXPECT_FALSE(n.backspace());
  EXPECT_FALSE(n.matrix_add_row());
  EXPECT_TRUE(n.redo());
  EXPECT_EQ(n.to_latex(), "a");
}

TEST(Editor, HistoryKeepsTheLast200) {
  MathEditor e;
  for (int i = 0; i < 250; ++i) e.insert_char(U'a' + static_cast<char32_t>(i % 26));
  EXPECT_EQ(e.undo_depth(), 200u);
  int undone = 0;
  while (e.undo()) ++undone;
  EXPECT_EQ(undone, 200);
  EXPECT_EQ(e.root().size(), 50u);
}

TEST(Editor, HistoryIsBoundedBySize) {
  // Each snapshot of this formula weighs more than a tenth of the budget:
  // fewer than ten are kept, the newest always.
  const std::size_t atoms = math::edit::kHistoryBudget / 128 / 10 + 16;
  MathEditor e = MathEditor::from_latex(std::string(atoms, 'x'));
  ASSERT_GT(math::edit::tree_bytes(e.root()), math::edit::kHistoryBudget / 10);
  for (int i = 0; i < 20; ++i) e.insert_char(U'y');
  EXPECT_LT(e.undo_depth(), 10u);
  EXPECT_GE(e.undo_depth(), 1u);
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.root().size(), atoms + 19);
}

TEST(Editor, StylingTheSelection) {
  MathEditor e = MathEditor::from_latex("x\\frac{a}{b}");
  EXPECT_FALSE(e.toggle_selection_italic());  // no selection
  e.select_all();
  // Automatic letters become explicitly italic first, then upright.
  EXPECT_TRUE(e.toggle_selection_italic());
  EXPECT_EQ(e.root()[0].italic, 1);
  EXPECT_EQ(e.root()[1].as<math::field::Frac>()->num[0].italic, 1);
  EXPECT_TRUE(e.toggle_selection_italic());
  EXPECT_EQ(e.root()[0].italic, 0);
  EXPECT_EQ(e.root()[1].as<math::field::Frac>()->den[0].italic, 0);
  EXPECT_TRUE(e.toggle_selection_bold());
  EXPECT_EQ(e.root()[1].as<math::field::Frac>()->den[0].bold, 1);
  EXPECT_TRUE(e.set_selection_font(3));
  EXPECT_EQ(e.root()[1].as<math::field::Frac>()->num[0].font, 3);
  EXPECT_EQ(math::parse(e.to_latex()), math::testing::normalized(e.root()));
}

TEST(Editor, MatrixRowsAndColumns) {
  struct Case {
    bool (MathEditor::*op)();
    std::string text;
    std::uint32_t cell;
  };
  // The cursor in cell (0, 1) of a 2 x 2 matrix.
  const std::vector<Case> cases = {
      {&MathEditor::matrix_add_row, "\\begin{pmatrix}a&b\\\\&\\\\c&d\\end{pmatrix}", 3},
      {&MathEditor::matrix_del_row, "\\begin{pmatrix}c&d\\end{pmatrix}", 1},
      {&MathEditor::matrix_add_col, "\\begin{pmatrix}a&b&\\\\c&d&\\end{pmatrix}", 2},
      {&MathEditor::matrix_del_col, "\\begin{pmatrix}a\\\\c\\end{pmatrix}", 0},
  };
  for (const Case& c : cases) {
    MathEditor e = MathEditor::from_latex("\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}");
    for (int i = 0; i < 6; ++i) e.move_left();  // start of cell (0, 1)
    ASSERT_EQ(e.cursor(), at({{0, 1, SlotKind::Cell}}, 0));
    EXPECT_TRUE((e.*c.op)());
    EXPECT_EQ(e.to_latex(), math::edit::list_to_latex(math::parse(c.text)));
    EXPECT_EQ(e.cursor(), at({{0, c.cell, SlotKind::Cell}}, 0)) << c.text;
  }

  // One row, one column: nothing to delete; outside a matrix: nothing.
  MathEditor one = MathEditor::from_latex("\\begin{matrix}a&b\\end{matrix}");
  one.move_left();
  EXPECT_FALSE(one.matrix_del_row());
  EXPECT_EQ(one.undo_depth(), 0u);
  MathEditor column = MathEditor::from_latex("\\begin{matrix}a\\\\b\\end{matrix}");
  column.move_left();
  EXPECT_FALSE(column.matrix_del_col());
  MathEditor none = MathEditor::from_latex("a");
  EXPECT_FALSE(none.matrix_add_col());

  // A ragged matrix is padded to full rows first.
  MathEditor ragged = MathEditor::from_latex("\\begin{matrix}a&b&c\\\\d\\end{matrix}");
  ragged.move_left();  // end of cell (1, 0)
  EXPECT_TRUE(ragged.matrix_add_row());
  const math::field::Matrix& padded = *ragged.root()[0].as<math::field::Matrix>();
  ASSERT_EQ(padded.rows.size(), 3u);
  for (const auto& row : padded.rows) EXPECT_EQ(row.size(), 3u);
  EXPECT_EQ(ragged.cursor(), at({{0, 6, SlotKind::Cell}}, 0));
}

TEST(Editor, MatrixPaddingIsCapped) {
  // One long row over two short ones: padding would create 2 × 69 999 cells.
  std::string text = "\\begin{matrix}" + std::string(70000 - 1, '&') + "\\\\a\\\\b\\end{matrix}";
  MathEditor e = MathEditor::from_latex(text);
  e.move_left();  // end of the last row's cell
  ASSERT_EQ(e.cursor().path.size(), 1u);
  const List before = e.root();
  EXPECT_FALSE(e.matrix_add_col());
  EXPECT_TRUE(e.root() == before);
  // A 10 × 10 matrix grows: the cap counts cells, not the shape.
  MathEditor ten;
  ten.insert_matrix(10, 10, 0);
  EXPECT_TRUE(ten.matrix_add_row());
  EXPECT_TRUE(ten.matrix_add_col());
  EXPECT_FALSE(ten.insert_matrix(1000, 1000, 0));
}

TEST(Editor, FunctionNamesThatReadBack) {
  struct Case {
    std::string_view name;
    bool inserted;
  };
  const std::vector<Case> cases = {
      {"sin", true}, {"foo", true},   {"", false},     {"x1", false},   {"f(x)", false}, {"\xC3\xA7", false},
      {"frac", false}, {"sum", false}, {"alpha", false}, {"quad", false}, {"text", false}, {"left", false},
      {"right", false}, {"begin", false}, {"mathbf", false}, {"tnfont", false},
  };
  for (const Case& c : cases) {
    MathEditor e;
    EXPECT_EQ(e.insert_func(c.name), c.inserted) << c.name;
    EXPECT_EQ(e.root().size(), c.inserted ? 1u : 0u) << c.name;
    if (c.inserted) EXPECT_EQ(math::parse(e.to_latex()), e.root()) << c.name;
  }
}

TEST(Editor, NestingStopsWhereTheReaderStops) {
  // Wrapping the formula in a fraction again and again: the wrap after
  // which the text would nest deeper than the reader reads does nothing.
  MathEditor e = MathEditor::from_latex("x");
  int wraps = 0;
  for (int i = 0; i < 200; ++i) {
    e.select_all();
    if (!e.insert_frac()) break;
    ++wraps;
    e.move_right();  // out of the denominator
    while (!e.cursor().path.empty()) e.move_right();
  }
  EXPECT_GT(wraps, 50);
  EXPECT_LT(wraps, 200);
  const List refused = e.root();
  const std::size_t depth = e.undo_depth();
  e.select_all();
  EXPECT_FALSE(e.insert_frac());
  EXPECT_TRUE(e.root() == refused);
  EXPECT_EQ(e.undo_depth(), depth);
  EXPECT_LE(math::edit::latex_depth(e.root()), math::kMaxDepth);
  EXPECT_EQ(math::parse(e.to_latex()), math::testing::normalized(e.root()));

  // Scripts of scripts and pasted text deep inside are bounded the same way.
  MathEditor s = MathEditor::from_latex("x");
  int scripts = 0;
  while (scripts < 400 && s.insert_script(true)) {
    s.insert_frac();
    s.insert_char(U'y');
    ++scripts;
  }
  EXPECT_GT(scripts, 20);
  EXPECT_LT(scripts, 400);
  EXPECT_LE(math::edit::latex_depth(s.root()), math::kMaxDepth);
  const std::string deep(120, '{');
  EXPECT_FALSE(s.insert_latex(deep + "z" + std::string(120, '}')));
  EXPECT_LE(math::edit::latex_depth(s.root()), math::kMaxDepth);
}

TEST(Editor, PointingAndDragging) {
  const math::MathContext context = mathtest::cambria();
  MathEditor e = MathEditor::from_latex("a+\\frac{b}{c}");
  const math::MathLayout layout = e.layout(context, 48);
  // Point at the stop after "b" in the numerator.
  const math::CaretStop* target = nullptr;
  for (const auto& stop : layout.carets) {
    if (layout.path(stop.path).size() == 1 && layout.path(stop.path)[0].kind == SlotKind::Numerator &&
        stop.index == 1)
      target = &stop;
  }
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(e.set_cursor_to_point(context, 48, target->x, (target->top + target->bottom) / 2));
  EXPECT_EQ(e.cursor(), at({{2, 0, SlotKind::Numerator}}, 1));
  EXPECT_FALSE(e.set_cursor_to_point(context, 48, std::numeric_limits<float>::quiet_NaN(), 0));
  EXPECT_EQ(e.cursor(), at({{2, 0, SlotKind::Numerator}}, 1));

  // A drag keeps to the anchor's list whatever y it reaches.
  EXPECT_TRUE(e.extend_to_point(context, 48, -100, 500));
  EXPECT_EQ(e.cursor(), at({{2, 0, SlotKind::Numerator}}, 0));
  EXPECT_EQ(e.selected_latex(), "b");
  const math::MathLayout again = e.layout(context, 48);
  const auto rect = e.selection_rect(again);
  ASSERT_TRUE(rect.has_value());
  EXPECT_LT(rect->left, rect->right);
  EXPECT_LT(rect->top, rect->bottom);
  EXPECT_FALSE(e.extend_to_point(context, 48, std::numeric_limits<float>::infinity(), 0));
}

}  // namespace
