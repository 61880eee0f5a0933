// How a colour is laid over a canvas pixel with an opacity: the one rule of
// the canvas, the text, the pictures and the watermark, which must agree to
// the bit natively and in the engine module.
#pragma once

#include <cstdint>

#include "snapshot/canvas.h"

namespace snapshot::detail {

// Each channel of the RGB pixel at `p` becomes
// trunc(a × colour + old × (1 − a) + 0.5) in 32-bit floats, for 0 < a ≤ 1.
// The sum stays below 256 there, so the cast needs no clamp; at a = 1 it is
// exactly the colour.
inline void blend_over(std::uint8_t* p, Rgb colour, float a) {
  const float rest = 1.0f - a;
  const auto mix = [a, rest](std::uint8_t c, std::uint8_t old) {
    return static_cast<std::uint8_t>(a * static_cast<float>(c) + static_cast<float>(old) * rest + 0.5f);
  };
  p[0] = mix(colour.r, p[0]);
  p[1] = mix(colour.g, p[1]);
  p[2] = mix(colour.b, p[2]);
}

}  // namespace snapshot::detail
