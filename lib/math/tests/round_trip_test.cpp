// Writing and reading back: generated trees read back as themselves (up to
// the normalisations of math::testing::normalized), and any text, malformed
// too, is stable after one round of reading and writing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "math/edit/latex.h"
#include "math/parser.h"
#include "math/testing/tree.h"

namespace {

using math::Atom;
using math::List;
using math::edit::list_to_latex;
using math::testing::normalized;
using math::testing::tree_text;

// The innermost lists that differ, as text: enough to see a fault in a
// large generated tree.
std::string first_difference(const List& a, const List& b) {
  // Lists of different length have no reliable pairing of atoms, so they are shown whole. With
  // equal lengths, the first unequal pair of atoms decides where the search goes on.
  if (a.size() == b.size()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      std::vector<const List*> la, lb;
      math::for_each_child_list(a[i], [&](const List& l) { la.push_back(&l); });
      math::for_each_child_list(b[i], [&](const List& l) { lb.push_back(&l); });
      // Going down only makes sense when both atoms hold the same kind of field and as many child
      // lists, so that the k-th list of one answers to the k-th of the other.
      if (la.size() == lb.size() && a[i].field.index() == b[i].field.index()) {
        for (std::size_t k = 0; k < la.size(); ++k)
          if (!(*la[k] == *lb[k])) return first_difference(*la[k], *lb[k]);
      }
      // Reached when the atoms differ in kind or shape, or when all their child lists agree and
      // the difference lies in the atom itself, such as its character or its bold value. Only this
      // one atom is printed from each side.
      return tree_text({a[i]}) + "\n    vs " + tree_text({b[i]});
    }
  }
  return tree_text(a) + "\n    vs " + tree_text(b);
}

// The ASSERT macros leave only this function, not the test that called it, so a caller that must
// stop at the first failure has to ask HasFatalFailure() itself.
void expect_round_trip(const List& tree) {
  const std::string text = list_to_latex(tree);
  // The reader limits nesting, so a deeper tree could not come back whole. Checking this first
  // tells a tree that is too deep apart from a fault in the reader or writer.
  ASSERT_LE(math::edit::latex_depth(tree), math::kMaxDepth) << tree_text(tree);
  const List back = math::parse(text);
  const List expected = normalized(tree);
  // The message operands are evaluated only on failure, so the search for the difference costs
  // nothing while the trees agree.
  ASSERT_TRUE(back == expected) << "read back vs expected: " << first_difference(back, expected)
                                << "\ntext: " << text.substr(0, 2000);
  // Normalising may change the tree but must not change its text: the tree read back has to write
  // the very same characters. A mismatch here is not fatal, so the caller carries on.
  EXPECT_EQ(list_to_latex(back), text) << tree_text(tree).substr(0, 2000);
}

TEST(RoundTrip, GeneratedTrees) {
  struct Config {
    const char* name;
    math::testing::TreeOptions options;
    int count;
  };
  // Each row gives the shape of the trees and how many seeds to try, 4100 trees in all.
  const Config configs[] = {
      {"everything", {.max_atoms = 6, .max_depth = 4}, 3000},
      {"wide and shallow", {.max_atoms = 30, .max_depth = 2}, 300},
      {"narrow and deep", {.max_atoms = 2, .max_depth = 30}, 300},
      {"unstyled", {.max_atoms = 6, .max_depth = 4, .styles = false}, 500},
  };
  for (const Config& c : configs) {
    SCOPED_TRACE(c.name);
    for (int seed = 1; seed <= c.count; ++seed) {
      // The seed is set on a copy, so the row's own options stay as listed. Seeds start again at 1
      // for each row, which makes a failing tree reproducible from its row and seed.
      math::testing::TreeOptions o = c.options;
      o.seed = static_cast<std::uint64_t>(seed);
      expect_round_trip(math::testing::generate_tree(o));
      if (HasFatalFailure()) return;
    }
  }
}

// Trees the written text of which fails to read back without the writer's
// care, each with the text it is written as.
TEST(RoundTrip, WriterMends) {
  using namespace math;
  auto ch = [](char32_t c) { return Atom(field::Char{c}); };
  // The atom is taken by value and handed back changed, so these helpers can be nested inside the
  // table's initialisers, as in styled(with_sup(empty, ...), 1, 2, 0).
  auto with_sup = [](Atom a, List s) {
    a.sup = std::move(s);
    return a;
  };
  auto with_sub = [](Atom a, List s) {
    a.sub = std::move(s);
    return a;
  };
  // In the table below, bold 1 with italic 2 is written with \mathbf, and bold 2 with italic 0 as
  // \text.
  auto styled = [](Atom a, std::uint8_t bold, std::uint8_t italic, std::uint8_t font) {
    a.bold = bold;
    a.italic = italic;
    a.font = font;
    return a;
  };
  auto space = [](float em) { return Atom(field::Space{em}); };
  auto fenced = [](char32_t open, List body, char32_t close) {
    return Atom(field::Fenced{std::move(body), open, close});
  };
  auto root = [](List index, List radicand) { return Atom(field::Root{std::move(index), std::move(radicand)}); };
  const Atom empty{field::Empty{}};
  struct Mend {
    const char* what;
    List tree;
    const char* text;
  };
  // Most rows need a separator or a group in the text. An index holding ] is braced, or the
  // bracket would close the index early. An empty base after an atom gets a backslash and a tab
  // before its script, or ^{2} would belong to the atom before. The matrix ends in an extra row
  // separator because the reader drops a single trailing one, so its last empty row would be lost.
  const Mend mends[] = {
      {"escaped characters", {ch('&'), ch('_'), ch('#'), ch('$'), ch('%')}, "\\&\\_\\#\\$\\%"},
      {"syntax characters", {ch('}'), ch('{'), ch('\\'), ch('^'), ch(' '), ch('\t')},
       "\\text{\\}\\{\\textbackslash{}^ \t}"},
      {"a script on a syntax character", {with_sup(ch('}'), {ch('2')})}, "\\text{\\}}^{2}"},
      {"syntax characters in a bold run", {styled(ch('}'), 1, 2, 0), styled(ch('x'), 1, 2, 0)},
       "\\textbf{\\}}\\mathbf{x}"},
      {"a space before a letter", {space(1), ch('x'), space(2), ch('y')}, "\\quad x\\qquad y"},
      {"a delimiter name before a letter", {fenced(U'\u2308', {ch('a')}, U'\u2309'), ch('y')},
       "\\left\\lceil a \\right\\rceil y"},
      {"letter delimiters", {fenced('x', {ch('a')}, 'y')}, "\\left x a \\right y"},
      {"backslash and whitespace delimiters", {fenced('\\', {ch('a')}, ' ')}, "\\left\\\\ a \\right\\ "},
      {"an index with a script", {root({with_sup(ch('n'), {ch('2')})}, {ch('x')})},
       "\\sqrt[{n^{2}}]{x}"},
      {"an index with a bracket", {root({ch(']')}, {ch('x')})}, "\\sqrt[{]}]{x}"},
      {"an index with a function", {root({Atom(field::Func{"sin"}), ch('x')}, {ch('y')})},
       "\\sqrt[{\\sin x}]{y}"},
      {"an index with a bold character", {root({styled(ch('n'), 1, 2, 0)}, {ch('x')})},
       "\\sqrt[{\\mathbf{n}}]{x}"},
      {"a plain index", {root({ch('n'), ch('+'), ch('1'), ch('&')}, {ch('x')})}, "\\sqrt[n+1\\&]{x}"},
      {"an empty base after an atom", {with_sup(ch('a'), {ch('3')}), with_sup(empty, {ch('2')})},
       "a^{3}\\\t^{2}"},
      {"an empty base with a subscript after an atom", {ch('a'), with_sub(empty, {ch('i')})},
       "a\\\t_{i}"},
      {"an empty base after a text run", {styled(ch('a'), 2, 0, 0), with_sup(empty, {ch('2')})},
       "\\text{a}\\\t^{2}"},
      {"an empty base first in a bold run", {ch('a'), styled(with_sup(empty, {ch('2')}), 1, 2, 0)},
       "a\\mathbf{^{2}}"},
      {"a matrix whose last row is one empty cell",
       {Atom(field::Matrix{0, {{{ch('a')}}, {{}}}})},
       "\\begin{matrix}a \\\\  \\\\ \\end{matrix}"},
  };
  for (const Mend& m : mends) {
    SCOPED_TRACE(m.what);
    // The exact text is checked as well as the round trip, and a failing row does not keep the
    // later rows from running.
    EXPECT_EQ(list_to_latex(m.tree), m.text);
    expect_round_trip(m.tree);
  }
}

// Texts built from the language's pieces, balanced or not.
std::string generated_text(std::uint64_t seed, std::size_t tokens) {
  // Both braces are listed twice and so are drawn twice as often as most other pieces, which gives
  // more nesting and more unbalanced groups.
  static const char* const kTokens[] = {
      "{", "}", "{", "}", "^", "_", "&", "\\\\", " ", "x", "y", "2", "+", "ç", "𝔸", "\\", "~", "]", "[",
      "\\frac", "\\sqrt", "\\sqrt[", "\\left(", "\\left", "\\right)", "\\right", "\\begin{pmatrix}",
      "\\end{pmatrix}", "\\begin", "\\end", "\\text{", "\\textbf", "\\mathbf", "\\mathit{", "\\mathrm",
      "\\tnfont{3}", "\\tnfont{", "\\quad", "\\,", "\\!", "\\ ", "\\alpha", "\\sum", "\\sin", "\\foo",
      "\\hat", "\\&", "\\_", "\\{", "\\}", "\\|", "\\lceil", "\\textbackslash{}", "{}", "\t", "\\text",
  };
  // The shifts below form a xorshift generator, which would stay at zero for ever if it started
  // there. Adding 1 gives seed 0 a usable state too.
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  std::string text;
  for (std::size_t i = 0; i < tokens; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    text += kTokens[state % std::size(kTokens)];
  }
  return text;
}

TEST(RoundTrip, AnyTextIsStableAfterOneRound) {
  for (std::uint64_t seed = 1; seed <= 20000; ++seed) {
    // Lengths run from 1 to 40 pieces: seed 39 gives 40, seed 40 gives 1.
    const std::string text = generated_text(seed, 1 + seed % 40);
    // The first reading of malformed text need not survive being written, so the comparison starts
    // from the tree after one full round.
    const List once = math::parse(list_to_latex(math::parse(text)));
    const std::string written = list_to_latex(once);
    const List twice = math::parse(written);
    // Unlike in expect_round_trip, this assertion stands in the test body and ends the whole test
    // at the first failing seed.
    ASSERT_EQ(twice, once) << "text: " << text << "\nwritten: " << written << "\nonce:  " << tree_text(once)
                           << "\ntwice: " << tree_text(twice);
    ASSERT_EQ(list_to_latex(twice), written) << text;
  }
}

}  // namespace

namespace {

TEST(Write, AtomsDelimitersAndSpaceWidths) {
  using namespace math;
  using edit::atom_to_latex;
  // Widths match a named space within a small tolerance: 2.009 is still \qquad, while 1.02 is too
  // far from 1 for \quad. Widths that match nothing, NaN and -3 among them, become the thin space
  // \, instead.
  const std::pair<float, const char*> spaces[] = {
      {2.0f, "\\qquad"}, {2.009f, "\\qquad"}, {1.0f, "\\quad"}, {0.991f, "\\quad"},
      {1.0f / 3, "\\ "},  {0.33f, "\\ "},     {5.0f / 18, "\\;"}, {2.0f / 9, "\\:"},
      {-1.0f / 6, "\\!"}, {1.0f / 6, "\\,"},  {0.5f, "\\,"},      {0.7f, "\\,"},
      {-3.0f, "\\,"},     {std::nanf(""), "\\,"}, {1.02f, "\\,"},
  };
  for (const auto& [em, text] : spaces) {
    SCOPED_TRACE(em);
    EXPECT_EQ(atom_to_latex(Atom(field::Space{em})), text);
  }
  const std::pair<char32_t, const char*> delims[] = {
      {U'{', "\\{"}, {U'}', "\\}"}, {U'.', "."}, {U'\u2016', "\\|"}, {U'\u2308', "\\lceil"},
      {U'\u2309', "\\rceil"}, {U'\u230A', "\\lfloor"}, {U'\u230B', "\\rfloor"}, {U'\u27E8', "\\langle"},
      {U'\u27E9', "\\rangle"}, {U'(', "("}, {U'|', "|"}, {U'\\', "\\\\"}, {U' ', "\\ "}, {U'\t', "\\\t"},
      {U'x', "x"}, {U'\u00E7', "\xC3\xA7"},
  };
  // A lower-case letter needs a space after \left, since \leftx would run together into one
  // command name.
  for (const auto& [d, text] : delims) {
    SCOPED_TRACE(static_cast<std::uint32_t>(d));
    EXPECT_EQ(edit::delim_to_latex(d), text);
    // The delimiter reads back as itself after \left.
    const List back = parse("\\left" + std::string(d >= U'a' && d <= U'z' ? " " : "") + text + " a \\right.");
    // Guards the access to back[0] below: the whole text must read as one fenced atom.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].as<field::Fenced>()->open, d);
  }
  // Names the language does not have are written as the nearest it has.
  EXPECT_EQ(atom_to_latex(Atom(field::BigOp{U'\u2211'})), "\\sum ");
  // The space after \sum ends the command name, so that a letter written next is not taken into
  // it.
  EXPECT_EQ(atom_to_latex(Atom(field::BigOp{U'+'})), "\\sum ");
  EXPECT_EQ(atom_to_latex(Atom(field::Accent{9, {}})), "\\hat{}");
  EXPECT_EQ(atom_to_latex(Atom(field::Matrix{7, {{{}}}})), "\\begin{matrix}\\end{matrix}");
  // A bold value of 0 on a character calls for no style command, so the bare letter is expected.
  Atom bold_zero(field::Char{U'x'});
  bold_zero.bold = 0;
  EXPECT_EQ(edit::list_to_latex({bold_zero}), "x");
  // A function without a name is nothing; one the reader would not read
  // back as a function is upright text.
  EXPECT_EQ(atom_to_latex(Atom(field::Func{""})), "");
  // A space cannot be part of a command name, so \a b would not read back as this function.
  EXPECT_EQ(atom_to_latex(Atom(field::Func{"a b"})), "\\text{a b}");
  // This name is made of letters alone, but \frac already means a fraction.
  EXPECT_EQ(atom_to_latex(Atom(field::Func{"frac"})), "\\text{frac}");
}

}  // namespace
