// Reading samples of a picture whatever its bit depth.
#pragma once

#include <cstdint>
#include <cstring>

namespace tavrin_app::imgopt::detail {

inline std::uint16_t load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

// A 16-bit sample rounded to 8 bits: round(v × 255 / 65535) = round(v / 257).
inline std::uint8_t to8(std::uint16_t v) { return static_cast<std::uint8_t>((std::uint32_t{v} + 128) / 257); }

// Sample `i` of a row, as 8 bits.
inline std::uint8_t sample8(const std::uint8_t* row, std::size_t i, std::uint8_t bits) {
  return bits == 16 ? to8(load16(row + 2 * i)) : row[i];
}

}  // namespace tavrin_app::imgopt::detail
