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

// Where the pieces of the fixture's MathVariants lie, read from its bytes
// (offsets from the start of the file).
struct FixtureOffsets {
  std::size_t record = 0;  // the MATH table's directory record
  std::size_t table = 0;
  std::size_t constants = 0;
  std::size_t variants = 0;
  std::size_t paren = 0;  // the construction of "(", the first covered glyph
  std::size_t paren_assembly = 0;

  explicit FixtureOffsets(const std::vector<std::uint8_t>& bytes);
};

// The fixture face damaged: every variant and part advance of "(" 0, or its
// second variant and second part naming glyphs past the face, or its script
// percentage 32 767.
enum class Damage { ZeroAdvances, IdsPastTheFace, HugeScriptPercentage };
const font::Font& damaged_fixture(Damage damage);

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
