// The typesetter against LuaLaTeX's boxes of the same formulas in DejaVu
// Math TeX Gyre (upright letters, 10 pt, fractions with the text-style
// parameters at full size), stored as numbers in oracle/lualatex_boxes.txt by
// oracle/lualatex_boxes.sh, so that TeX is not needed to run the test. Where
// the two follow the same OpenType rules the boxes agree within 0.002 em.
//
// Different by design, and so stored but not compared (the formulas marked
// "-", and the widths of those marked "hd"):
// - space after scripts and italic correction: TeX adds SpaceAfterScript
//   and the letters' italic correction to widths; the typesetter adds
//   neither, so widths agree only for fractions of upright characters;
// - sub and sup together: TeX keeps subSuperscriptGapMin between them and
//   shifts by superscriptBottomMaxWithSubscript; here both keep their own
//   shifts (x^2_i is deeper in TeX);
// - bases that are characters: TeX ignores a character's depth for the
//   subscript's baseline drop, here every base's descent counts
//   (\frac{x^2}{y_i});
// - nested scripts: TeX takes scriptScriptPercentScaleDown (65 %) for the
//   second level, here every level shrinks by scriptPercentScaleDown (64 %);
// - fractions inside fractions stay at full size here;
// - the operator gaps (0.14 em for TeX's 4/18 em medium space around binary
//   operators), radicals (own sign, bar and extra ascender rules), big
//   operators (1.35 x the text glyph, no display variants), fences (0.16 em
//   over the body, no delimiter factor) and accents (0.05 em gap, no
//   accent attachment) follow rules of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "layout_faces.h"
#include "math/layout.h"
#include "support.h"

namespace {

using mathtest::kSize;

const char* const kOracle = TAVRIN_SOURCE_DIR "/lib/math/tests/oracle/lualatex_boxes.txt";

std::string sha256_of(const std::string& path) {
  std::string out;
  if (FILE* pipe = ::popen(("sha256sum '" + path + "'").c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out.substr(0, out.find(' '));
}

TEST(LayoutOracle, LuaLaTeXBoxes) {
  std::ifstream in(kOracle);
  ASSERT_TRUE(in) << kOracle;
  const std::string font = fonttest::system_font("dejavu/DejaVuMathTeXGyre.ttf").string();
  math::MathContext context = mathtest::cambria_math();
  context.default_italic = 0;

  std::size_t compared = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "font-sha256") {
      std::string recorded;
      fields >> recorded;
      ASSERT_EQ(sha256_of(font), recorded)
          << font << " is not the face the stored boxes were measured with; rerun "
          << "lib/math/tests/oracle/lualatex_boxes.sh (needs texlive-luatex and texlive-latex-recommended)";
      continue;
    }
    if (kind != "box") continue;
    std::string name, which, formula;
    float width = 0, height = 0, depth = 0;
    fields >> name >> which >> width >> height >> depth;
    std::getline(fields >> std::ws, formula);
    SCOPED_TRACE(name + ": " + formula);
    const math::MathLayout l = math::typeset(formula, context, kSize);
    constexpr float kTolerance = 0.002f;
    if (which.find('w') != std::string::npos) {
      EXPECT_NEAR(l.width / kSize, width, kTolerance);
    }
    if (which.find('h') != std::string::npos) {
      EXPECT_NEAR(l.ascent / kSize, height, kTolerance);
    }
    if (which.find('d') != std::string::npos) {
      EXPECT_NEAR(l.descent / kSize, depth, kTolerance);
    }
    compared += which != "-";
  }
  EXPECT_GE(compared, 9u);
}

}  // namespace
