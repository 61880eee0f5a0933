// Generated trees laid out with real and fixture faces, intact and damaged:
// every number is finite; every list has n + 1 caret stops with indices
// 0..n whose path names that very list (so nothing is laid out twice or left
// out); every empty list has one slot box; every glyph id lies inside the
// face that draws it; every rule lies within the layout's height.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "layout_faces.h"
#include "math/layout.h"
#include "math/parser.h"
#include "math/testing/tree.h"

namespace {

using math::List;
using math::MathLayout;
using math::Path;
using math::PathStep;
using math::SlotKind;

// A length of 0 marks a list that must have a slot box.
struct ListInfo {
  std::size_t length = 0;
};

// Orders paths step by step so that they can be map keys. A path sorts before its extensions,
// which puts the top list's empty path first, and two paths are the same key only if atom, cell
// and kind agree in every step.
struct PathLess {
  bool operator()(const Path& a, const Path& b) const {
    auto key = [](const PathStep& s) { return std::tuple(s.atom, s.cell, s.kind); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](const PathStep& x, const PathStep& y) { return key(x) < key(y); });
  }
};
template <class T>
using PathMap = std::map<Path, T, PathLess>;

// Every list of the tree by its path, as the typesetter names them.
void collect(const List& list, Path& path, PathMap<ListInfo>& out) {
  // The path is copied into the map as a key, so the shared buffer can go on changing during the
  // walk.
  out[path] = {list.size()};
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    const math::Atom& atom = list[i];
    // Pushes the step to a child list, walks it and pops the step again, so path is unchanged for
    // the next sibling. Lists outside a matrix have cell 0.
    auto child = [&](const List& l, SlotKind kind, std::uint32_t cell = 0) {
      path.push_back({i, cell, kind});
      collect(l, path, out);
      path.pop_back();
    };
    std::visit(
        [&](const auto& f) {
          using F = std::decay_t<decltype(f)>;
          // A field type that matches none of these tests adds no lists. A new one with lists
          // inside must be added here, or its caret stops will appear as paths the tree does not
          // have.
          if constexpr (std::is_same_v<F, math::field::Group>) child(f.body, SlotKind::Body);
          if constexpr (std::is_same_v<F, math::field::Frac>) {
            child(f.num, SlotKind::Numerator);
            child(f.den, SlotKind::Denominator);
          }
          if constexpr (std::is_same_v<F, math::field::Sqrt>) child(f.radicand, SlotKind::Radicand);
          if constexpr (std::is_same_v<F, math::field::Root>) {
            child(f.index, SlotKind::Index);
            child(f.radicand, SlotKind::Radicand);
          }
          if constexpr (std::is_same_v<F, math::field::Fenced>) child(f.body, SlotKind::FenceBody);
          if constexpr (std::is_same_v<F, math::field::Accent>) child(f.body, SlotKind::AccentBody);
          if constexpr (std::is_same_v<F, math::field::Matrix>) {
            std::size_t columns = 0;
            for (const auto& row : f.rows) columns = std::max(columns, row.size());
            for (std::size_t r = 0; r < f.rows.size(); ++r) {
              for (std::size_t c = 0; c < f.rows[r].size(); ++c) {
                // Cells are numbered by the longest row, so short rows leave gaps: with rows of
                // one cell and two, columns is 2 and the cells are 0, 2 and 3. Counting them
                // consecutively would not match the layout's paths.
                child(f.rows[r][c], SlotKind::Cell, static_cast<std::uint32_t>(r * columns + c));
              }
            }
          }
        },
        atom.field);
    // Scripts share the atom's index with the lists inside its field; only the kind tells them
    // apart.
    if (atom.sup) child(*atom.sup, SlotKind::Superscript);
    if (atom.sub) child(*atom.sub, SlotKind::Subscript);
  }
}

Path path_of(const MathLayout& l, math::PathRef ref) {
  const auto steps = l.path(ref);
  return Path(steps.begin(), steps.end());
}

// `ink`: glyphs must lie within the layout's height (faces whose
// constructions are sound).
void check(const List& tree, const MathLayout& l, const math::MathContext& context, bool ink) {
  // The ASSERT lines leave this function only, so callers have to look for failures themselves
  // before going on.
  auto finite = [](float v) { return std::isfinite(v); };
  ASSERT_TRUE(finite(l.width) && finite(l.ascent) && finite(l.descent));

  for (const math::GlyphItem& g : l.glyphs) {
    ASSERT_TRUE(finite(g.x) && finite(g.y) && finite(g.size) && finite(g.scale_y) && finite(g.band));
    const font::Font* face = math::face_of(context, g.font, g.face);
    ASSERT_NE(face, nullptr) << int(g.font) << "/" << int(g.face);
    // Glyph ids run from 0 to num_glyphs() - 1. All of them are checked in this loop before the
    // next one asks for any outline box.
    ASSERT_LT(g.glyph, face->num_glyphs());
  }
  // Rounding error grows with the size of the layout, so the allowance does too: an ascent and
  // descent of 99 together give 0.1.
  const float slack = 1e-3f * (1 + l.ascent + l.descent);
  for (const math::GlyphItem& g : l.glyphs) {
    const font::Font* face = math::face_of(context, g.font, g.face);
    const auto box = face->glyph_bbox(g.glyph);
    // Glyph 0 under an accent stands for a mark the face lacks, measured
    // as an assumed box rather than its own.
    if (!ink || g.glyph == 0 || !box || !*box) continue;
    // Turns font units into layout units. Layout y grows downwards while font y grows upwards,
    // hence the subtraction: with size 48, scale 1 and 1000 units per em, a y_max of 750 puts the
    // top 36 above the glyph's baseline.
    const float k = g.size * g.scale_y / face->units_per_em();
    EXPECT_GE(g.y - (*box)->y_max * k, -l.ascent - slack) << "glyph " << g.glyph << " pokes out above";
    EXPECT_LE(g.y - (*box)->y_min * k, l.descent + slack) << "glyph " << g.glyph << " pokes out below";
  }
  for (const math::Rule& r : l.rules) {
    ASSERT_TRUE(finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height));
    EXPECT_GE(r.height, 0);
    EXPECT_GE(r.y, -l.ascent - slack);
    EXPECT_LE(r.y + r.height, l.descent + slack);
  }

  PathMap<ListInfo> lists;
  Path path;
  collect(tree, path, lists);
  // Caret stops are grouped by the list they name, whatever order the layout put them in.
  PathMap<std::vector<std::uint32_t>> indices;
  for (const math::CaretStop& c : l.carets) {
    ASSERT_TRUE(finite(c.x) && finite(c.top) && finite(c.bottom));
    EXPECT_LE(c.top, c.bottom);
    indices[path_of(l, c.path)].push_back(c.index);
  }
  // With equal counts, finding every tree path below also proves that no caret names a list the
  // tree lacks.
  ASSERT_EQ(indices.size(), lists.size());
  std::size_t empty = 0;
  for (const auto& [list_path, info] : lists) {
    auto it = indices.find(list_path);
    ASSERT_NE(it, indices.end());
    std::vector<std::uint32_t>& got = it->second;
    // Once sorted, n + 1 entries that each equal their position rule out both gaps and duplicates:
    // a list of two atoms needs 0, 1, 2, and 0, 1, 1 fails.
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), info.length + 1);
    for (std::uint32_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i);
    empty += info.length == 0;
  }
  ASSERT_EQ(l.slots.size(), empty);
  for (const math::SlotBox& s : l.slots) {
    ASSERT_TRUE(finite(s.x) && finite(s.y) && finite(s.width) && finite(s.height));
    // The number of slots is already known to match, so what is left is that each one names a list
    // that exists and is empty.
    const auto it = lists.find(path_of(l, s.path));
    ASSERT_NE(it, lists.end());
    EXPECT_EQ(it->second.length, 0u);
  }
}

struct Faces {
  const char* name;
  math::MathContext context;
  // False turns off the glyph height checks in check, for a face whose advances do not describe
  // its glyphs; the rules are still checked.
  bool ink = true;
};

std::vector<Faces> contexts() {
  using mathtest::Damage;
  // Uses one face for all four styles and for mathematics. A face without MATH constants keeps the
  // context's defaults. The context stores the face's address, so only long-lived faces may be
  // passed.
  auto family_of = [](const font::Font& face) {
    math::MathContext c;
    c.faces = {&face, &face, &face, &face};
    if (const auto constants = face.math_constants()) c.constants = *constants;
    c.math_font = &face;
    return c;
  };
  std::vector<Faces> out = {
      {"Cambria", mathtest::cambria()},
      {"Cambria Math", mathtest::cambria_math()},
      {"no mathematical font", mathtest::without_math_font()},
      {"fixture", mathtest::with_math_font(mathtest::fixture())},
      {"fixture family", family_of(mathtest::fixture())},
      {"zero advances", mathtest::with_math_font(mathtest::damaged_fixture(Damage::ZeroAdvances)), false},
      {"ids past the face", mathtest::with_math_font(mathtest::damaged_fixture(Damage::IdsPastTheFace))},
      {"32767 %", family_of(mathtest::damaged_fixture(Damage::HugeScriptPercentage))},
  };
  // Alternate families for \tnfont 1 and 2.
  for (Faces& f : out) {
    // Runs after the list is built because it copies each context's own faces. The second family
    // has only a regular and a bold face; the null entries test that an italic letter asked for
    // there still ends up with a face to draw it.
    f.context.alt_families = {f.context.faces, {&mathtest::dejavu_math(), nullptr, &mathtest::fixture(), nullptr}};
  }
  return out;
}

TEST(LayoutProperties, GeneratedTrees) {
  const std::vector<Faces> faces = contexts();
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    math::testing::TreeOptions options;
    options.seed = seed;
    options.max_atoms = 6;
    options.max_depth = 4;
    const List tree = math::testing::generate_tree(options);
    for (const Faces& f : faces) {
      // An ordinary size and a small fractional one, so that sizes which are not whole numbers are
      // covered as well.
      for (const float size : {48.0f, 7.3f}) {
        SCOPED_TRACE(std::string(f.name) + " size " + std::to_string(size) + " seed " + std::to_string(seed));
        check(tree, math::layout_list(tree, f.context, size, {}), f.context, f.ink);
        // One fault would tend to repeat over thousands of layouts, so the test stops at the first
        // and the trace names its face, size and seed.
        if (HasFatalFailure() || HasNonfatalFailure()) return;
      }
    }
  }
}

// Deep and wide trees of the reader's limits keep every number finite with
// the smallest scripts a face can ask for.
TEST(LayoutProperties, DeepNests) {
  math::MathContext tiny = mathtest::cambria();
  // One percent, the smallest step above zero in a font's whole-number percentages.
  tiny.constants.script_percent_scale_down = 0.01f;
  for (const char* piece : {"x^{", "\\frac{", "\\sqrt{", "\\left(", "\\hat{", "\\begin{pmatrix}", "x_{"}) {
    std::string text;
    // The pieces are opened 300 times and not closed, so the parser also has to cope with text
    // that ends inside every one of them.
    for (int i = 0; i < 300; ++i) text += piece;
    SCOPED_TRACE(piece);
    // The expected lists come from this parsed tree, not from the text, so the check holds at
    // whatever depth the parser stops nesting.
    const List tree = math::parse(text);
    for (const math::MathContext& c : {mathtest::cambria(), mathtest::cambria_math(), tiny}) {
      check(tree, math::layout_list(tree, c, 48, {}), c, true);
      // Only a fatal failure stops here; after others the remaining contexts still run.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
