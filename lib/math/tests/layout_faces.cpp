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

math::MathContext cambria() {
  math::MathContext c = without_math_font();
  c.math_font = &dejavu_math();
  return c;
}

math::MathContext cambria_math() {
  math::MathContext c;
  c.faces = {&dejavu_math(), &dejavu_math(), &dejavu_math(), &dejavu_math()};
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
  c.math_font = &math_font;
  return c;
}

}  // namespace mathtest
