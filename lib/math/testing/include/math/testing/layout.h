// Layouts for tests and benchmarks, natively and in the engine module: the
// contexts of Debian's faces, a digest of every bit of a layout, and the
// benchmark trees.
#pragma once

#include <array>
#include <cstdint>

#include "font/font.h"
#include "math/layout.h"

namespace math::testing {

// FNV-1a 64 over every number (by its bits), id and path step of a layout.
std::uint64_t layout_digest(const MathLayout& layout, std::uint64_t hash = 0xcbf29ce484222325ull);

// "Cambria": Caladea's four faces (regular, italic, bold, bold italic) with
// the built-in constants and DejaVu Math TeX Gyre as the mathematical font.
MathContext cambria_context(const font::Font& dejavu_math, const std::array<const font::Font*, 4>& caladea);
// "Cambria Math": DejaVu Math TeX Gyre alone, with its own constants.
MathContext cambria_math_context(const font::Font& dejavu_math);

// The digest of the layouts of generated trees (seeds 1 to `trees`) and of
// a few written formulas, each at two sizes.
std::uint64_t suite_digest(const MathContext& context, std::uint32_t trees);

// Benchmark trees: a list of `atoms` atoms ("x+y-z=..." with a script now and
// then), an n x n matrix of small cells, and `depth` nested fractions,
// radicals, scripts and fences in turn.
List long_list(std::size_t atoms);
List square_matrix(std::size_t n);
List deep_nest(std::size_t depth);

}  // namespace math::testing
