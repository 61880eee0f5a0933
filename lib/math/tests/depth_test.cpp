// Nesting: the reader stops at 256 levels, the writer leaves out what lies
// deeper, and copying, comparing and destroying trees of any depth use no
// stack in proportion to the depth.
#include <gtest/gtest.h>

#include <string>

#include "math/edit/latex.h"
#include "math/parser.h"
#include "math/testing/tree.h"

namespace {

using math::Atom;
using math::List;
using math::edit::latex_depth;
using math::edit::list_to_latex;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Levels of Group atoms from the top, each the only atom of its list.
std::size_t group_depth(const List& list) {
  std::size_t depth = 0;
  const List* l = &list;
  while (!l->empty() && (*l)[0].tag() == math::Tag::Group) {
    ++depth;
    l = &(*l)[0].as<math::field::Group>()->body;
  }
  return depth;
}

TEST(Depth, NestedBracesStopAtTheLimit) {
  for (const std::size_t n : {300u, 10000u, 1000000u}) {
    SCOPED_TRACE(n);
    const std::string text = repeat("{", n) + "x" + repeat("}", n) + "y";
    const List tree = math::parse(text);
    // 256 levels of lists are read: the group on the last level is empty,
    // and the text after the skipped part reads as usual.
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(group_depth(tree), 256u);
    EXPECT_EQ(tree[1].as<math::field::Char>()->c, U'y');
    const std::string written = list_to_latex(tree);
    EXPECT_EQ(written, repeat("{", 256) + repeat("}", 256) + "y");
    EXPECT_EQ(math::parse(written), tree);
    EXPECT_EQ(latex_depth(tree), 256u);
  }
  // Unclosed: everything is read into the deepest level there is.
  const List open = math::parse(repeat("{", 1000000));
  EXPECT_EQ(group_depth(open), 256u);
}

TEST(Depth, ChainsOfCommandsAndStyles) {
  // Each \frac opens two levels (the command and its argument list).
  const List fracs = math::parse(repeat("\\frac{", 100000) + "x");
  std::size_t levels = 0;
  for (const List* l = &fracs; !l->empty(); ++levels) {
    const auto* frac = (*l)[0].as<math::field::Frac>();
    if (!frac) break;
    l = &frac->num;
  }
  EXPECT_EQ(levels, 128u);
  EXPECT_EQ(math::parse(list_to_latex(fracs)), fracs);

  // \mathbf splices its argument: the levels it opens leave a flat list.
  const List bold = math::parse(repeat("\\mathbf{", 1000000) + "x" + repeat("}", 1000000) + "y");
  ASSERT_EQ(bold.size(), 1u);  // x lies too deep; its skipped list takes the text to the last "}"
  EXPECT_EQ(math::edit::list_to_latex(bold), "y");
  const List shallow = math::parse(repeat("\\mathbf{", 200) + "x" + repeat("}", 200));
  ASSERT_EQ(shallow.size(), 1u);
  EXPECT_EQ(shallow[0].bold, 1);

  for (const char* piece : {"\\sqrt[", "\\left(", "\\begin{matrix}", "^{", "\\sqrt{", "\\hat{",
                            "\\text{", "\\tnfont{3}{", "\\sqrt[{"}) {
    SCOPED_TRACE(piece);
    const std::string text = repeat(piece, 20000);
    const List tree = math::parse(text);
    EXPECT_LE(latex_depth(tree), math::kMaxDepth + 1);
    const List again = math::parse(list_to_latex(tree));
    EXPECT_EQ(math::parse(list_to_latex(again)), again);
  }
}

// A tree exactly at the limit reads back whole; one level more and the
// writer leaves the deepest part out, so that the text reads back as what
// it shows.
TEST(Depth, WriterFollowsTheReadersLimit) {
  auto nest = [](std::size_t levels, const Atom& leaf) {
    List list;
    list.push_back(leaf);
    for (std::size_t i = 0; i < levels; ++i) {
      List outer;
      outer.emplace_back(math::field::Group{std::move(list)});
      list = std::move(outer);
    }
    return list;
  };
  const Atom x(math::field::Char{U'x'});
  const Atom amp(math::field::Char{U'&'});
  const Atom frac(math::field::Frac{{x}, {x}});

  // Levels of groups that still let the leaf read back: x on level 256; a
  // command (an escaped character is one) opens one more level, and a
  // fraction's arguments another.
  const std::pair<const Atom*, std::size_t> leaves[] = {{&x, 255}, {&amp, 254}, {&frac, 253}};
  for (const auto& [leaf, levels] : leaves) {
    SCOPED_TRACE(levels);
    const List at_limit = nest(levels, *leaf);
    EXPECT_EQ(latex_depth(at_limit), 256u);
    EXPECT_EQ(math::parse(list_to_latex(at_limit)), at_limit);
    const List beyond = nest(levels + 1, *leaf);
    EXPECT_EQ(latex_depth(beyond), 257u);
    const std::string written = list_to_latex(beyond);
    const List back = math::parse(written);
    EXPECT_EQ(list_to_latex(back), written);
    EXPECT_NE(back, beyond);
  }

  const List too_deep = nest(300, x);
  EXPECT_EQ(latex_depth(too_deep), 257u);
  EXPECT_EQ(list_to_latex(too_deep), repeat("{", 256) + repeat("}", 256));
}

TEST(Depth, DeepTreesCopyCompareAndDestroyWithoutRecursion) {
  // Built by hand, far deeper than the reader allows: 300 000 levels of groups,
  // scripts and fractions.
  List tree(1, Atom(math::field::Char{U'x'}));
  for (int i = 0; i < 300000; ++i) {
    Atom a;
    switch (i % 3) {
      case 0: a.field = math::field::Group{std::move(tree)}; break;
      case 1: a.field = math::field::Frac{std::move(tree), {}}; break;
      default:
        a.field = math::field::Char{U'y'};
        a.sup = std::move(tree);
    }
    tree.clear();
    tree.push_back(std::move(a));
  }
  List copy = tree;
  EXPECT_TRUE(copy == tree);
  // The same shape with a different leaf differs.
  List* leaf = &copy;
  while (true) {
    Atom& a = (*leaf)[0];
    if (auto* g = a.as<math::field::Group>()) leaf = &g->body;
    else if (auto* f = a.as<math::field::Frac>()) leaf = &f->num;
    else if (a.sup) leaf = &*a.sup;
    else break;
  }
  (*leaf)[0].field = math::field::Char{U'z'};
  EXPECT_FALSE(copy == tree);
  Atom assigned;
  assigned = tree[0];
  EXPECT_TRUE(assigned == tree[0]);
  EXPECT_LE(list_to_latex(tree).size(), 4000u);  // what lies past the limit is not written
  EXPECT_EQ(latex_depth(tree), 257u);
  // copy, tree and assigned are destroyed here.
}

}  // namespace
