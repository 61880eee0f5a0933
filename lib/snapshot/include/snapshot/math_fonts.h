// The faces and constants a formula is typeset with, taken from the font set
// and the formula settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/layout.h"
#include "snapshot/fontset.h"

namespace snapshot {

// One formula's settings.
struct FormulaSettings {
  std::string family;       // blank: "Cambria"
  float size = 12;          // points
  std::uint8_t italic = 2;  // 0 all upright, 1 all italic, other values: letters italic
  std::uint8_t bold = 0;    // 0 or 1
};

// The alternate families that \tnfont{N} selects, N = 1 to 4: "Cambria",
// "Times New Roman", "Arial", "Georgia", each with its four faces as the set
// selects them. The faces belong to the set.
std::vector<math::FamilyFaces> build_alt_families(const fontset::FontSet& set);

// The typesetting context: the formula family's four faces, its regular
// face's MATH constants (else the built-in ones), the mathematical font (the
// regular face when it has MATH constants, else the set's exact "cambria
// math" face, else none) and the default style. The faces belong to the set,
// which must outlive the context.
math::MathContext math_fonts(const fontset::FontSet& set, const FormulaSettings& settings,
                             std::vector<math::FamilyFaces> alt_families);

}  // namespace snapshot
