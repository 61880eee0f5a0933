// The formula's typesetting context from a font set built as the engine
// module builds it: the page hands DejaVu Math TeX Gyre over as "Cambria
// Math" and Caladea as "Cambria" (Debian's stand-ins), with Liberation and
// DejaVu Serif for the other alternate families.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "math/layout.h"
#include "snapshot/fontset.h"
#include "snapshot/math_fonts.h"
#include "support.h"

namespace {

using snapshot::FormulaSettings;
using snapshot::fontset::FaceBytes;
using snapshot::fontset::FontSet;

std::vector<std::uint8_t> font_file(const std::string& relative) {
  return fonttest::read_file(fonttest::system_font(relative));
}

std::vector<FaceBytes> family(const std::string& name, const std::string& folder, const std::string& stem,
                              const char* const (&styles)[4]) {
  std::vector<FaceBytes> out;
  for (int i = 0; i < 4; ++i) {
    out.push_back({name, i >= 2, i % 2 == 1, font_file(folder + "/" + stem + "-" + styles[i] + ".ttf")});
  }
  return out;
}

FontSet page_set(bool with_math_font = true) {
  const char* const plain[4] = {"Regular", "Italic", "Bold", "BoldItalic"};
  std::vector<FaceBytes> faces;
  for (auto [name, folder, stem] : {std::array<const char*, 3>{"Cambria", "crosextra", "Caladea"},
                                    std::array<const char*, 3>{"Times New Roman", "liberation2", "LiberationSerif"},
                                    std::array<const char*, 3>{"Arial", "liberation2", "LiberationSans"}}) {
    for (auto& f : family(name, folder, stem, plain)) faces.push_back(std::move(f));
  }
  faces.push_back({"Georgia", false, false, font_file("dejavu/DejaVuSerif.ttf")});
  faces.push_back({"Georgia", false, true, font_file("dejavu/DejaVuSerif-Italic.ttf")});
  if (with_math_font) faces.push_back({"Cambria Math", false, false, font_file("dejavu/DejaVuMathTeXGyre.ttf")});
  return FontSet::from_bytes(std::move(faces));
}

void expect_same_constants(const font::MathConstants& a, const font::MathConstants& b) {
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(MathFonts, ContextFromTheSet) {
  const FontSet set = page_set();
  const font::Font* dejavu = set.find("cambria math", false, false);
  ASSERT_NE(dejavu, nullptr);
  ASSERT_TRUE(dejavu->math_constants());

  // Blank family: "Cambria", Caladea's faces, built-in constants, and the
  // set's "cambria math" face for delimiters and missing characters.
  for (const char* name : {"", "  \t", "Cambria", " cambria "}) {
    SCOPED_TRACE(name);
    const math::MathContext c = snapshot::math_fonts(set, {name, 12, 2, 0}, {});
    EXPECT_EQ(c.faces[0], &set.select("Cambria", false, false));
    EXPECT_EQ(c.faces[1], &set.select("Cambria", false, true));
    EXPECT_EQ(c.faces[2], &set.select("Cambria", true, false));
    EXPECT_EQ(c.faces[3], &set.select("Cambria", true, true));
    EXPECT_NE(c.faces[0], c.faces[3]);
    EXPECT_FALSE(c.faces[0]->math_constants());
    expect_same_constants(c.constants, math::builtin_math_constants());
    EXPECT_EQ(c.math_font, dejavu);
  }

  // "Cambria Math" itself: its MATH constants, and it is its own
  // mathematical font (its styles fall back to the regular face).
  const math::MathContext m = snapshot::math_fonts(set, {" Cambria Math", 12, 2, 1}, {});
  EXPECT_EQ(m.faces[0], dejavu);
  EXPECT_EQ(m.faces[3], dejavu);
  EXPECT_EQ(m.math_font, dejavu);
  expect_same_constants(m.constants, *dejavu->math_constants());
  EXPECT_FLOAT_EQ(m.constants.script_percent_scale_down, 0.8f);
  EXPECT_EQ(m.default_bold, 1);

  // An unknown family draws with the default face; a set without "cambria
  // math" has no mathematical font.
  const math::MathContext unknown = snapshot::math_fonts(set, {"Yok Böyle Bir Aile", 12, 2, 0}, {});
  EXPECT_EQ(unknown.faces[0], &set.select("Times New Roman", false, false));
  EXPECT_EQ(unknown.math_font, dejavu);
  const FontSet bare = page_set(false);
  EXPECT_EQ(snapshot::math_fonts(bare, {"", 12, 2, 0}, {}).math_font, nullptr);

  // Italic settings: 0 and 1 as they are, anything else automatic.
  struct Italic {
    std::uint8_t setting, context;
  };
  for (const Italic i : {Italic{0, 0}, Italic{1, 1}, Italic{2, 2}, Italic{7, 2}, Italic{255, 2}}) {
    EXPECT_EQ(snapshot::math_fonts(set, {"", 12, i.setting, 0}, {}).default_italic, i.context) << int(i.setting);
  }
}

TEST(MathFonts, AlternateFamilies) {
  const FontSet set = page_set();
  const auto table = snapshot::build_alt_families(set);
  ASSERT_EQ(table.size(), 4u);
  const char* const names[4] = {"Cambria", "Times New Roman", "Arial", "Georgia"};
  for (std::size_t n = 0; n < 4; ++n) {
    for (int style = 0; style < 4; ++style) {
      EXPECT_EQ(table[n][style], &set.select(names[n], style >= 2, style % 2 == 1)) << names[n] << " " << style;
    }
  }
  // Georgia has no bold: the set's fallback (its regular) stands in.
  EXPECT_EQ(table[3][2], &set.select("Georgia", false, false));

  // \tnfont{N} draws with entry N; items name the entry, and face_of finds
  // the same face the renderer will draw with.
  const math::MathContext c = snapshot::math_fonts(set, {"", 12, 2, 0}, table);
  const math::MathLayout l = math::typeset("\\tnfont{2}{x}\\tnfont{3}{\\mathbf{y}}\\tnfont{9}{z}", c, 48);
  ASSERT_EQ(l.glyphs.size(), 3u);
  EXPECT_EQ(l.glyphs[0].font, 2);
  EXPECT_EQ(math::face_of(c, 2, l.glyphs[0].face), &set.select("Times New Roman", false, true));
  EXPECT_EQ(l.glyphs[0].glyph, *set.select("Times New Roman", false, true).glyph_for_char(U'x'));
  EXPECT_EQ(math::face_of(c, 3, l.glyphs[1].face), &set.select("Arial", true, true));
  EXPECT_EQ(math::face_of(c, 9, l.glyphs[2].face), c.faces[1]);  // no entry 9: the formula family
}

// Caladea lacks Greek and many symbols; they come from the mathematical font.
TEST(MathFonts, MissingCharactersFromTheMathFont) {
  const FontSet set = page_set();
  const math::MathContext c = snapshot::math_fonts(set, {"", 12, 2, 0}, snapshot::build_alt_families(set));
  const math::MathLayout l = math::typeset("\\alpha+\\oint\\nabla\\langle x\\rangle", c, 48);
  std::string fonts;
  for (const auto& g : l.glyphs) fonts += g.font == math::kMathFontByte ? 'M' : 'T';
  EXPECT_EQ(fonts, "MTMMMTM");  // α + ∮ ∇ ⟨ x ⟩
  for (const auto& g : l.glyphs) {
    EXPECT_NE(g.glyph, 0);
    EXPECT_LT(g.glyph, math::face_of(c, g.font, g.face)->num_glyphs());
  }
}

}  // namespace
