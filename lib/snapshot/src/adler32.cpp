#include "adler32.h"

#include <algorithm>

namespace snapshot {

std::uint32_t adler32(std::span<const std::uint8_t> data) {
  // 5552 is the most bytes whose sums cannot overflow 32 bits before the
  // reduction modulo 65521.
  constexpr std::uint32_t kBase = 65521;
  constexpr std::size_t kRun = 5552;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  while (!data.empty()) {
    const std::size_t n = std::min(kRun, data.size());
    for (std::size_t i = 0; i < n; ++i) {
      a += data[i];
      b += a;
    }
    a %= kBase;
    b %= kBase;
    data = data.subspan(n);
  }
  return b << 16 | a;
}

}  // namespace snapshot
