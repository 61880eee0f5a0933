// Points to pixels for the renderer and the strip signatures, which must
// agree to the row. Every conversion saturates and NaN gives 0, so no value
// from a file reaches an undefined cast.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/numeric.h"

namespace snapshot::detail {

// Halves away from zero.
inline std::int32_t round_px(float v) { return base::saturate_cast<std::int32_t>(std::round(v)); }
inline std::int32_t floor_px(float v) { return base::saturate_cast<std::int32_t>(std::floor(v)); }
inline std::int32_t ceil_px(float v) { return base::saturate_cast<std::int32_t>(std::ceil(v)); }

// The rows a text run may paint: from one em above its baseline to 0.4 em
// below it, [top, end).
struct RowSpan {
  std::int64_t top = 0;
  std::int64_t end = 0;
};
inline RowSpan run_rows(float baseline, float size, float scale) {
  return {floor_px((baseline - size) * scale), ceil_px((baseline + 0.4f * size) * scale)};
}

}  // namespace snapshot::detail
