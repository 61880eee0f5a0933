#include "zip/adler32.h"

#include <algorithm>

namespace zip {

namespace {

constexpr std::uint32_t kBase = 65521;
// Bytes summed before the running sums are reduced: the most for which the
// second sum, 255 × n(n + 1)/2 plus its start below 2³², cannot overflow
// (zlib's limit too), and a multiple of kBlock.
constexpr std::size_t kRun = 5552;
constexpr std::size_t kBlock = 16;

}  // namespace

// The plain recurrence (a += byte; b += a) is one long dependency chain of
// two additions a byte. Blocks of 16 bytes break it: over a block, a grows
// by the bytes' sum and b by 16 times the old a plus the bytes weighted 16,
// 15, …, 1, sums the compiler can form in parallel.
std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler) {
  // Reduced first, so that a value that is no checksum cannot overflow.
  std::uint32_t a = (adler & 0xFFFF) % kBase;
  std::uint32_t b = (adler >> 16) % kBase;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const std::size_t run = std::min(kRun, left);
    left -= run;
    std::size_t n = run;
    for (; n >= kBlock; n -= kBlock, p += kBlock) {
      std::uint32_t sum = 0;
      std::uint32_t weighted = 0;
      for (std::size_t i = 0; i < kBlock; ++i) {
        sum += p[i];
        weighted += static_cast<std::uint32_t>(kBlock - i) * p[i];
      }
      b += static_cast<std::uint32_t>(kBlock) * a + weighted;
      a += sum;
    }
    for (; n > 0; --n, ++p) {
      a += *p;
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return b << 16 | a;
}

}  // namespace zip
