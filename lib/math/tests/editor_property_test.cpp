// Random operation sequences on generated formulas: every operation with
// arguments anywhere, points anywhere in and around the layout, undo and
// redo. After each step the editor must still be coherent.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "layout_faces.h"
#include "math/edit/editor.h"
#include "math/edit/latex.h"
#include "math/parser.h"
#include "math/testing/tree.h"

namespace {

using math::List;
using math::edit::MathEditor;
using math::edit::Position;

// A position holds when its path still leads to a list from the root and its index is a gap in
// that list. The index may equal the size: a list of 3 atoms has the positions 0 to 3, the last
// one after the final atom.
bool resolves(const MathEditor& e, const Position& p) {
  const List* list = math::edit::slot_ref(e.root(), p.path);
  return list != nullptr && p.index <= list->size();
}

// Applies operation `which` with arguments from `rng`; answers what the
// operation answered (true for the operations without an answer).
bool apply(MathEditor& e, const math::MathContext& context, std::mt19937_64& rng, int which) {
  auto coin = [&] { return (rng() & 1) != 0; };
  auto point = [&] {
    const float values[] = {-50.0f, 0.0f, 12.5f, 40.0f, 200.0f, -3.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN()};
    // One draw in eight takes a coordinate from the table, so that far-off values and NaN reach
    // the hit testing too.
    if (rng() % 8 == 0) return values[rng() % 8];
    // The remainder becomes an int before the subtraction, since unsigned arithmetic would wrap
    // below 100. The results run from -100 to 499.
    return static_cast<float>(static_cast<int>(rng() % 600) - 100);
  };
  static constexpr char32_t kChars[] = {U'x', U'1', U'+', U'(', U')', U'[', U']', U'{', U'}', U' ', U'\\', U'^',
                                        U'&', U'\u03B1', U'\u2211'};
  static constexpr const char* kNames[] = {"sin", "frac", "", "log", "x2", "alpha"};
  // Besides well-formed pieces there are an empty text, unbalanced braces and a matrix whose
  // second row is one cell short.
  static constexpr const char* kTexts[] = {"a+b", "", "\\frac{1}{x}", "x^{2}_{i}", "\\begin{matrix}1&2\\\\3\\end{matrix}",
                                           "}}{{", "\\sqrt[3]{y}"};
  switch (which) {
    case 0: return e.insert_char(kChars[rng() % std::size(kChars)]);
    case 1: return e.insert_frac();
    case 2: return e.insert_sqrt();
    case 3: return e.insert_root();
    case 4: return e.insert_script(coin());
    case 5: return e.insert_bigop(coin() ? U'\u2211' : U'\u222B');
    case 6: return e.insert_func(kNames[rng() % std::size(kNames)]);
    case 7: return e.insert_accent(static_cast<std::uint8_t>(rng() % 8));
    case 8: return e.insert_fenced(U'(', coin() ? U')' : math::kNullDelim);
    // Zero rows or columns are drawn as well, so the sizes run from 0 to 3.
    case 9: return e.insert_matrix(static_cast<std::uint32_t>(rng() % 4), static_cast<std::uint32_t>(rng() % 4),
                                   static_cast<std::uint8_t>(rng() % 7));
    case 10: return e.insert_latex(kTexts[rng() % std::size(kTexts)]);
    case 11: return e.backspace();
    case 12: return e.delete_fwd();
    case 13: return e.delete_selection();
    // The moves and selections have their own answer dropped: true here only means that the caller
    // skips its check for an unchanged tree.
    case 14: e.move_left(); return true;
    case 15: e.move_right(); return true;
    case 16: e.move_up(context, 48); return true;
    case 17: e.move_down(context, 48); return true;
    case 18: e.set_cursor_to_point(context, 48, point(), point()); return true;
    case 19: e.select_left(); return true;
    case 20: e.select_right(); return true;
    case 21: e.select_all(); return true;
    case 22: e.extend_to_point(context, 48, point(), point()); return true;
    case 23: return e.set_selection_font(static_cast<std::uint8_t>(rng() % 5));
    case 24: return e.toggle_selection_bold();
    case 25: return e.toggle_selection_italic();
    case 26: return e.matrix_add_row();
    case 27: return e.matrix_del_row();
    case 28: return e.matrix_add_col();
    case 29: return e.matrix_del_col();
    case 30: e.undo(); return true;
    default: e.redo(); return true;
  }
}

// Cases 0 to 30 plus the default, which takes 31. A new case needs a higher count here, or it is
// never drawn.
constexpr int kOperations = 32;

TEST(EditorProperty, RandomOperationSequences) {
  const math::MathContext context = mathtest::cambria();
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    math::testing::TreeOptions options;
    options.seed = seed;
    options.max_atoms = 5;
    options.max_depth = 3;
    // The seed fixes both the starting formula and the operations, so the seed and step in a
    // failure message are enough to find it again.
    MathEditor e = MathEditor::from_latex(math::edit::list_to_latex(math::testing::generate_tree(options)));
    std::mt19937_64 rng(seed);
    for (int step = 0; step < 120; ++step) {
      const int which = static_cast<int>(rng() % kOperations);
      const List before = e.root();
      const bool answer = apply(e, context, rng, which);
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " +
                                std::to_string(which);
      // A refused operation must leave the tree as it was. The cursor is not compared, because a
      // backspace that answers false may still move it out of a slot.
      if (!answer) ASSERT_TRUE(e.root() == before) << where;
      // An operation that removes atoms must not leave the cursor or the anchor on a path through
      // them.
      ASSERT_TRUE(resolves(e, e.cursor())) << where;
      if (e.anchor()) ASSERT_TRUE(resolves(e, *e.anchor())) << where;
      ASSERT_LE(e.undo_depth(), math::edit::kMaxUndo) << where;
      // The text is compared with the normalized tree, since the root may hold the same formula in
      // a form that the reader does not build.
      ASSERT_EQ(math::parse(e.to_latex()), math::testing::normalized(e.root()))
          << where << " " << math::testing::tree_text(e.root());

      // Right then left comes back, except at the end (now and then: the
      // moves end a selection).
      if (step % 4 == 3) {
        const Position cursor = e.cursor();
        if (e.move_right()) {
          ASSERT_TRUE(e.move_left()) << where;
          ASSERT_EQ(e.cursor(), cursor) << where;
        }
      }
    }

    // Undoing everything and redoing everything passes through the same
    // trees (what was undone during the sequence stays ready to be
    // redone too, and the redo list is back where it was.
    const std::size_t redo_depth = e.redo_depth();
    // trees[0] is the final tree and trees[k] the one after k undos.
    std::vector<List> trees{e.root()};
    while (e.undo()) trees.push_back(e.root());
    // The index drops before the body runs: with three trees the redos are checked against
    // trees[1] and then trees[0]. If nothing could be undone, the body never runs.
    for (std::size_t i = trees.size() - 1; i-- > 0;) {
      ASSERT_TRUE(e.redo()) << "seed " << seed;
      ASSERT_TRUE(e.root() == trees[i]) << "seed " << seed;
    }
    // A sequence that ends in undos starts this part with redos pending. Only as many redos run as
    // there were undos, so those must still be waiting.
    EXPECT_EQ(e.redo_depth(), redo_depth) << "seed " << seed;
  }
}

}  // namespace
