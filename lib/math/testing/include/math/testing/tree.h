// Formula trees for tests and benchmarks: a compact one-line text of a tree
// (for tables of cases and failure messages) and generated trees.
#pragma once

#include <cstdint>
#include <string>

#include "math/atom.h"

namespace math::testing {

// One line per tree, for example "x^(2)_(i)", "frac(1|2)", "{a b}",
// "pmatrix[1,2;3,4]", "fenced[( .](x)", "\sin", "op∑", "hat(x)",
// "space(1)", "∅" (empty); non-default style as a suffix "/b1", "/i0",
// "/f2"; characters that are punctuation of this text in quotes ('}') and
// whitespace and control characters as U+XXXX.
std::string tree_text(const List& list);

struct TreeOptions {
  std::uint64_t seed = 1;
  std::uint32_t max_atoms = 12;    // per list
  std::uint32_t max_depth = 6;     // structure levels below the top
  bool styles = true;              // bold, italic and font bytes other than the defaults
  bool syntax_chars = true;        // "{", "}", "\", "^", "&", "_", whitespace, "]" ...
  bool empty_placeholders = true;  // empty atoms with and without scripts, empty scripts
  // Only what the reference typesetter understands: function names of the
  // language's table, delimiters it can stretch, no empty atoms among others.
  bool katex = false;
};

// A random tree. Function names are never command or symbol names of the
// language; matrix kinds and accent kinds stay within the named ones.
List generate_tree(const TreeOptions& options);

// A formula text of about `bytes` bytes for measuring: long lists of
// formulas, a 100 x 100 matrix and nests to the reader's limit, repeated.
std::string benchmark_text(std::size_t bytes);

// The same tree after what writing and reading back normalises (see
// math/edit/latex.h): what parse(list_to_latex(tree)) must equal.
List normalized(const List& list);

}  // namespace math::testing
