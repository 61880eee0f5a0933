// Four floats or integers handled at once through the compilers' vector
// extensions (GCC and Clang): SSE natively, plain scalar code in a module
// built without SIMD. Every lane is computed as its scalar counterpart
// would be, so results do not depend on the target.
#pragma once

#include <cstdint>
#include <cstring>

namespace raster::detail {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

inline F4 load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
inline void store4(std::int32_t* p, I4 v) { std::memcpy(p, &v, sizeof v); }

inline F4 splat4(float x) { return F4{x, x, x, x}; }

// Lane-wise min and max with the semantics of std::min and std::max.
inline F4 min4(F4 a, F4 b) { return b < a ? b : a; }
inline F4 max4(F4 a, F4 b) { return a < b ? b : a; }

}  // namespace raster::detail
