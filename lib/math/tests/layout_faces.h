// Faces and typesetting contexts for the layout tests: Debian's DejaVu Math
// TeX Gyre (the mathematical font, served as "Cambria Math") and Caladea (the
// stand-in of "Cambria", without a MATH table), and the MATH fixture face of
// lib/font/tests/make_math_fixtures.py.
#pragma once

#include <array>
#include <vector>

#include "font/font.h"
#include "math/layout.h"

namespace mathtest {

const font::Font& dejavu_math();
// Regular, italic, bold, bold italic.
const std::array<font::Font, 4>& caladea();
// The MATH fixture face's bytes and the face itself.
const std::vector<std::uint8_t>& fixture_bytes();
const font::Font& fixture();

// The formula family "Cambria": Caladea's four faces, the built-in constants,
// DejaVu Math as the mathematical font; letters italic by default.
math::MathContext cambria();
// The family "Cambria Math": DejaVu Math for every face, its own constants,
// and itself as the mathematical font.
math::MathContext cambria_math();
// Caladea with neither a MATH table nor a mathematical font.
math::MathContext without_math_font();
// Caladea for text with `math_font` as the mathematical font.
math::MathContext with_math_font(const font::Font& math_font);

// Layouts compare in em at this size, large enough that no rule is held at
// its one-unit minimum thickness.
inline constexpr float kSize = 100;

}  // namespace mathtest
