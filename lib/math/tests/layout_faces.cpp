/*
 * Loads each test face once, on first use, and builds typesetting contexts that point at those
 * faces. The faces are function-local statics, so the addresses kept in a context stay good for
 * the rest of the run. Damaged faces are made by copying the fixture's bytes, finding the MATH
 * pieces through FixtureOffsets, overwriting a few 16-bit values and parsing the result again. A
 * face that cannot be loaded or parsed ends the process, as no test could go on without it.
 */
#include "layout_faces.h"

#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace mathtest {

namespace {

font::Font load(const std::string& relative) {
  auto face = font::Font::from_file(fonttest::system_font(relative).string());
  if (!face) {
    ADD_FAILURE() << face.error().message();
    std::abort();
  }
  return *std::move(face);
}

}  // namespace

const font::Font& dejavu_math() {
  static const font::Font face = load("dejavu/DejaVuMathTeXGyre.ttf");
  return face;
}

const std::array<font::Font, 4>& caladea() {
  static const std::array<font::Font, 4> faces = {
      load("crosextra/Caladea-Regular.ttf"), load("crosextra/Caladea-Italic.ttf"),
      load("crosextra/Caladea-Bold.ttf"), load("crosextra/Caladea-BoldItalic.ttf")};
  return faces;
}

const std::vector<std::uint8_t>& fixture_bytes() {
  static const std::vector<std::uint8_t> bytes = fonttest::math_fixture_bytes("math.ttf");
  return bytes;
}

const font::Font& fixture() {
  static const font::Font face = [] {
    auto parsed = font::Font::parse(fixture_bytes());
    if (!parsed) {
      ADD_FAILURE() << parsed.error().message();
      std::abort();
    }
    return *std::move(parsed);
  }();
  return face;
}

namespace {

// Font files are big-endian: the bytes 0x01 0x2C read as 300. There is no bounds check, so at + 1
// must lie inside b.
std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// Stores the low 16 bits of v, high byte first; anything above them is dropped.
void set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

}  // namespace

// The table directory starts after a 12-byte header, with 16-byte records that begin with a
// four-letter tag; the third record is at 12 + 32 = 44. The bytes must contain a MATH record,
// since everything below is read relative to it.
FixtureOffsets::FixtureOffsets(const std::vector<std::uint8_t>& b) {
  const std::size_t count = get16(b, 4);
  for (std::size_t i = 0; i < count; ++i) {
    if (std::string(b.begin() + 12 + 16 * i, b.begin() + 16 + 16 * i) == "MATH") record = 12 + 16 * i;
  }
  // The record holds a 32-bit file offset, read here as two halves. The high half is widened
  // before the shift so that it cannot overflow an int.
  table = std::size_t{get16(b, record + 8)} << 16 | get16(b, record + 10);
  // Each offset counts from the start of the table that holds it, not from the file, hence the
  // chain of different bases.
  constants = table + get16(b, table + 4);
  variants = table + get16(b, table + 8);
  paren = variants + get16(b, variants + 10);
  paren_assembly = paren + get16(b, paren);
}

const font::Font& damaged_fixture(Damage damage) {
  static const std::array<font::Font, 3> faces = [] {
    auto make = [](Damage d) {
      std::vector<std::uint8_t> b = fixture_bytes();
      const FixtureOffsets at(b);
      switch (d) {
        case Damage::ZeroAdvances:
          // Variant records follow a 4-byte header, 4 bytes each with the advance second; parts
          // follow a 6-byte header, 10 bytes each with the advance at 6. For i = 1 that is paren +
          // 10 and paren_assembly + 22.
          for (std::size_t i = 0; i < 3; ++i) set16(b, at.paren + 4 + 4 * i + 2, 0);
          for (std::size_t i = 0; i < 3; ++i) set16(b, at.paren_assembly + 6 + 10 * i + 6, 0);
          break;
        case Damage::IdsPastTheFace:
          // The extra 4 and 10 skip the first variant and the first part, so the first of each
          // keeps its valid glyph.
          set16(b, at.paren + 4 + 4, 999);
          set16(b, at.paren_assembly + 6 + 10, 0xFFFF);
          break;
        case Damage::HugeScriptPercentage:
          set16(b, at.constants, 0x7FFF);
          break;
      }
      auto face = font::Font::parse(std::move(b));
      if (!face) std::abort();
      return *std::move(face);
    };
    // The order must match the Damage enumerators, because the value is used as the index below.
    return std::array<font::Font, 3>{make(Damage::ZeroAdvances), make(Damage::IdsPastTheFace),
                                     make(Damage::HugeScriptPercentage)};
  }();
  return faces[static_cast<std::size_t>(damage)];
}

math::MathContext cambria() {
  math::MathContext c = without_math_font();
  c.math_font = &dejavu_math();
  return c;
}

math::MathContext cambria_math() {
  math::MathContext c;
  c.faces = {&dejavu_math(), &dejavu_math(), &dejavu_math(), &dejavu_math()};
  // Dereferenced unchecked, so this face must have a MATH table.
  c.constants = *dejavu_math().math_constants();
  c.math_font = &dejavu_math();
  return c;
}

math::MathContext without_math_font() {
  math::MathContext c;
  const auto& f = caladea();
  c.faces = {&f[0], &f[1], &f[2], &f[3]};
  return c;
}

math::MathContext with_math_font(const font::Font& math_font) {
  math::MathContext c = without_math_font();
  // Only the address is kept: the face has to outlive the context, so don't pass a temporary.
  c.math_font = &math_font;
  return c;
}

}  // namespace mathtest
