// Four floats or integers handled at once through the compilers' vector
// extensions (GCC and Clang): SSE natively, plain scalar code in a module
// built without SIMD. Every lane is computed as its scalar counterpart
// would be, so results do not depend on the target.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster::detail {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

inline F4 load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline I4 load4(const std::int32_t* p) {
  I4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
inline void store4(std::int32_t* p, I4 v) { std::memcpy(p, &v, sizeof v); }

inline F4 splat4(float x) { return F4{x, x, x, x}; }

// Lane-wise min and max with the semantics of std::min and std::max: a
// when the two compare equal. (SSE's min and max answer their second
// operand then, and compilers do not turn the comparisons into them.)
#if defined(__SSE2__)
inline F4 min4(F4 a, F4 b) { return _mm_min_ps(b, a); }
inline F4 max4(F4 a, F4 b) { return _mm_max_ps(b, a); }
#else
inline F4 min4(F4 a, F4 b) { return b < a ? b : a; }
inline F4 max4(F4 a, F4 b) { return a < b ? b : a; }
#endif

// Whether any lane of a comparison's result (0 or -1 per lane) is set.
inline bool any4(I4 mask) {
#if defined(__SSE2__)
  return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) != 0;
#else
  return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

// Sixteen integers of 0 .. 255, four per vector, as 16 bytes at `out`.
inline void store_bytes16(I4 v0, I4 v1, I4 v2, I4 v3, std::uint8_t* out) {
#if defined(__SSE2__)
  const __m128i low = _mm_packs_epi32(reinterpret_cast<__m128i>(v0), reinterpret_cast<__m128i>(v1));
  const __m128i high = _mm_packs_epi32(reinterpret_cast<__m128i>(v2), reinterpret_cast<__m128i>(v3));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
#else
  const I4 v[4] = {v0, v1, v2, v3};
  for (int g = 0; g < 4; ++g) {
    for (int k = 0; k < 4; ++k) out[4 * g + k] = static_cast<std::uint8_t>(v[g][k]);
  }
#endif
}

}  // namespace raster::detail
