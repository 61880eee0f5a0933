#include "zip/adler32.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zip {

namespace {

constexpr std::uint32_t kBase = 65521;
// Bytes summed before the running sums are reduced: the most for which the
// second sum, 255 × n(n + 1)/2 plus its start below 2³², cannot overflow
// (zlib's limit too), and a multiple of kBlock.
constexpr std::size_t kRun = 5552;
constexpr std::size_t kBlock = 16;

#if defined(__SSE2__)
// A run of whole 16-byte blocks. Over block i, a grows by the block's sum
// S_i and b by 16 × (a before the block) plus the bytes weighted 16, 15, …,
// 1. The vector lanes keep the block sums (`sums`), the sums of the block
// sums before each block (`before`) and the weighted bytes (`weighted`),
// all far below 2³² over a run; they are folded into a and b once at the
// run's end, in 64 bits.
void add_blocks(const std::uint8_t* p, std::size_t blocks, std::uint32_t& a, std::uint32_t& b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i first_weights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i last_weights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  __m128i sums = zero, before = zero, weighted = zero;
  for (std::size_t i = 0; i < blocks; ++i, p += kBlock) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    before = _mm_add_epi32(before, sums);
    // Two sums of eight bytes, in lanes 0 and 2.
    sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), first_weights));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), last_weights));
  }
  const auto lanes = [](__m128i v) {
    alignas(16) std::uint32_t l[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
    return std::uint64_t{l[0]} + l[1] + l[2] + l[3];
  };
  const std::uint64_t b64 =
      std::uint64_t{b} + kBlock * (std::uint64_t{a} * blocks + lanes(before)) + lanes(weighted);
  a = static_cast<std::uint32_t>((std::uint64_t{a} + lanes(sums)) % kBase);
  b = static_cast<std::uint32_t>(b64 % kBase);
}
#else
// The plain recurrence (a += byte; b += a) is one long dependency chain of
// two additions a byte. Blocks of 16 bytes break it: over a block, a grows
// by the bytes' sum and b by 16 times the old a plus the bytes weighted 16,
// 15, …, 1, sums the compiler can form in parallel.
void add_blocks(const std::uint8_t* p, std::size_t blocks, std::uint32_t& a, std::uint32_t& b) {
  for (std::size_t n = 0; n < blocks; ++n, p += kBlock) {
    std::uint32_t sum = 0;
    std::uint32_t weighted = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      sum += p[i];
      weighted += static_cast<std::uint32_t>(kBlock - i) * p[i];
    }
    b += static_cast<std::uint32_t>(kBlock) * a + weighted;
    a += sum;
  }
  a %= kBase;
  b %= kBase;
}
#endif

}  // namespace

std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler) {
  // Reduced first, so that a value that is no checksum cannot overflow.
  std::uint32_t a = (adler & 0xFFFF) % kBase;
  std::uint32_t b = (adler >> 16) % kBase;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  // Whole runs of whole blocks, each reduced once at its end.
  while (left >= kBlock) {
    const std::size_t run = std::min(kRun, left - left % kBlock);
    add_blocks(p, run / kBlock, a, b);
    p += run;
    left -= run;
  }
  // Fewer than 16 bytes: the sums stay far below 2³² before the reduction.
  for (; left > 0; --left, ++p) {
    a += *p;
    b += a;
  }
  return (b % kBase) << 16 | (a % kBase);
}

}  // namespace zip
