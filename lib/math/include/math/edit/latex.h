// Formula tree to formula text. The text reads back (math::parse) as the same
// tree, up to these normalisations: empty atoms without scripts and empty
// scripts vanish; bold 0 reads back as 2; space widths snap to the nearest
// spacing command; a matrix row without text reads back as one empty cell
// (and an empty matrix as one row of one); characters that are syntax in
// formulas ("{", "}", "\", "^", whitespace) are written in text mode and read
// back upright; a square-root index that is not plain characters is written in
// braces and reads back as one group; accent and matrix kinds and big
// operators the language does not name read back as hat, matrix and sum.
// What lies deeper than the reader's nesting limit is left out.
#pragma once

#include <cstdint>
#include <string>

#include "math/atom.h"

namespace math::edit {

std::string list_to_latex(const List& list);
// One atom as the first of a list.
std::string atom_to_latex(const Atom& atom);
// A fence delimiter as it follows \left or \right.
std::string delim_to_latex(char32_t delim);

// The deepest nesting level the reader reaches while reading
// list_to_latex(list): at most kMaxDepth when the whole tree reads back,
// kMaxDepth + 1 when part of it lies too deep (and is not written).
std::uint32_t latex_depth(const List& list);

}  // namespace math::edit
