// Text and highlight colours: 24-bit RGB, stored in files as the decimal text
// of a signed 32-bit ARGB value with alpha 255.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace udf_model {

class Color {
 public:
  // Black.
  constexpr Color() = default;
  // 0xRRGGBB; bits above the 24 colour bits are dropped.
  constexpr explicit Color(std::uint32_t rgb) : rgb_(rgb & 0xFFFFFFu) {}

  static constexpr Color black() { return Color(0x000000u); }
  static constexpr Color white() { return Color(0xFFFFFFu); }

  // Red in bits 16-23, green 8-15, blue 0-7; bits 24-31 are always 0.
  constexpr std::uint32_t rgb() const { return rgb_; }

  // Reads a colour attribute: optional surrounding white space, then a signed
  // 64-bit decimal. Only the low 24 bits count, so "-16777216" (opaque black)
  // and "0" are both black and "-1" is white. Anything else gives none.
  static std::optional<Color> from_udf_int(std::string_view text);

  friend constexpr bool operator==(Color, Color) = default;

 private:
  std::uint32_t rgb_ = 0;
};

// The file form: the signed ARGB value with alpha 255, always negative
// (black "-16777216", white "-1").
std::string color_to_udf_int(Color color);

}  // namespace udf_model
