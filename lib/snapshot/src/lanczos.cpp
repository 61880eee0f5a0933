#include "snapshot/lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numeric.h"
#include "base/panic.h"

namespace snapshot {

float lanczos2(float x) {
  x = std::fabs(x);
  if (x < 0.000001f) return 1.0f;
  if (x >= 2.0f) return 0.0f;
  const float px = std::numbers::pi_v<float> * x;
  return 2.0f * std::sin(px) * std::sin(px / 2.0f) / (px * px);
}

FilterTaps lanczos2_taps(std::uint32_t n, std::uint32_t m, bool normalise) {
  TAVRIN_ASSERT(n >= 1 && m >= 1);
  const float r = static_cast<float>(n) / static_cast<float>(m);
  const float c = std::max(1.0f, r);
  FilterTaps filter;
  filter.taps = base::saturate_cast<std::uint32_t>(std::ceil(4.0f * c)) + 1;
  filter.first.resize(m);
  filter.weights.assign(std::size_t{m} * filter.taps, 0.0f);
  for (std::uint32_t i = 0; i < m; ++i) {
    const float v = (static_cast<float>(i) + 0.5f) * r - 0.5f;
    const std::int64_t first = std::max<std::int64_t>(0, base::saturate_cast<std::int64_t>(std::floor(v - 2.0f * c)));
    const std::int64_t end = std::min<std::int64_t>(n, base::saturate_cast<std::int64_t>(std::ceil(v + 2.0f * c)));
    filter.first[i] = static_cast<std::uint32_t>(std::min<std::int64_t>(first, n - 1));
    float* row = filter.weights.data() + std::size_t{i} * filter.taps;
    float sum = 0.0f;
    for (std::int64_t j = first; j < end && j - first < filter.taps; ++j) {
      const float w = lanczos2((1.0f / c) * (static_cast<float>(j) - v));
      row[j - first] = w;
      sum += w;
    }
    if (normalise && std::fabs(sum) > 0.000001f) {
      for (std::uint32_t k = 0; k < filter.taps; ++k) row[k] /= sum;
    }
  }
  return filter;
}

}  // namespace snapshot
