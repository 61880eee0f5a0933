#include "snapshot/lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numeric.h"
#include "base/panic.h"

namespace snapshot {

namespace {

// π as the double nearest to it plus the remainder. A float f from π/2 to 7
// is a multiple of 2⁻²³ and kPiHi one of 2⁻⁵¹, so f − kPiHi and f − 2·kPiHi
// (below 2 in size) are exact in double; subtracting k·kPiLo then leaves
// f − kπ with a relative error of about 2⁻⁵³, even next to a zero of the
// sine, where a reduction with a rounded π would lose every digit.
constexpr double kPiHi = 3.141592653589793116;
constexpr double kPiLo = 1.2246467991473532e-16;

// sin(r) for |r| ≤ π/2 (a little beyond is fine): the Taylor series to
// r²¹, whose first omitted term is below 2·10⁻¹⁸, by Horner's rule in r².
double sin_reduced(double r) {
  constexpr double c3 = -1.0 / 6.0;
  constexpr double c5 = 1.0 / 120.0;
  constexpr double c7 = -1.0 / 5040.0;
  constexpr double c9 = 1.0 / 362880.0;
  constexpr double c11 = -1.0 / 39916800.0;
  constexpr double c13 = 1.0 / 6227020800.0;
  constexpr double c15 = -1.0 / 1307674368000.0;
  constexpr double c17 = 1.0 / 355687428096000.0;
  constexpr double c19 = -1.0 / 121645100408832000.0;
  constexpr double c21 = 1.0 / 51090942171709440000.0;
  const double r2 = r * r;
  double p = c21;
  p = p * r2 + c19;
  p = p * r2 + c17;
  p = p * r2 + c15;
  p = p * r2 + c13;
  p = p * r2 + c11;
  p = p * r2 + c9;
  p = p * r2 + c7;
  p = p * r2 + c5;
  p = p * r2 + c3;
  return r + r * (r2 * p);
}

}  // namespace

float sin_f32(float x) {
  const bool negative = std::signbit(x);
  const double d = negative ? -static_cast<double>(x) : static_cast<double>(x);
  TAVRIN_ASSERT(!(d > 7.0));
  double r;
  bool flip;
  if (d < 0.5 * kPiHi) {
    r = d, flip = false;
  } else if (d < 1.5 * kPiHi) {
    r = (d - kPiHi) - kPiLo, flip = true;  // sin(d) = −sin(d − π)
  } else {
    r = (d - 2.0 * kPiHi) - 2.0 * kPiLo, flip = false;
  }
  const double s = sin_reduced(r);
  return static_cast<float>(negative != flip ? -s : s);
}

float lanczos2(float x) {
  x = std::fabs(x);
  if (x < 0.000001f) return 1.0f;
  if (!(x < 2.0f)) return 0.0f;
  const float px = std::numbers::pi_v<float> * x;
  return 2.0f * sin_f32(px) * sin_f32(px / 2.0f) / (px * px);
}

FilterTaps lanczos2_taps(std::uint32_t n, std::uint32_t m, bool normalise) {
  return lanczos2_taps(n, m, normalise, 0, m);
}

FilterTaps lanczos2_taps(std::uint32_t n, std::uint32_t m, bool normalise, std::uint32_t from, std::uint32_t to) {
  TAVRIN_ASSERT(n >= 1 && m >= 1 && from <= to && to <= m);
  const float r = static_cast<float>(n) / static_cast<float>(m);
  const float c = std::max(1.0f, r);
  FilterTaps filter;
  filter.taps = base::saturate_cast<std::uint32_t>(std::ceil(4.0f * c)) + 1;
  filter.first.resize(to - from);
  filter.weights.assign(std::size_t{to - from} * filter.taps, 0.0f);
  for (std::uint32_t i = from; i < to; ++i) {
    const float v = (static_cast<float>(i) + 0.5f) * r - 0.5f;
    const std::int64_t first = std::max<std::int64_t>(0, base::saturate_cast<std::int64_t>(std::floor(v - 2.0f * c)));
    const std::int64_t end = std::min<std::int64_t>(n, base::saturate_cast<std::int64_t>(std::ceil(v + 2.0f * c)));
    filter.first[i - from] = static_cast<std::uint32_t>(std::min<std::int64_t>(first, n - 1));
    float* row = filter.weights.data() + std::size_t{i - from} * filter.taps;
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
