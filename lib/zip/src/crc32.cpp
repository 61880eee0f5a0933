#include "zip/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVRIN_CRC32_CLMUL 1
#endif

namespace zip {
namespace {

// Slicing by eight: table[k][b] is the CRC of byte b followed by k zero
// bytes, so eight input bytes fold into the register with eight lookups
// that do not depend on each other.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int i = 0; i < 8; ++i) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    t[0][b] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  return t;
}

constexpr Tables kTables = make_tables();

std::uint32_t load32le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The register `c` (not inverted) carried over `n` bytes at `p`.
std::uint32_t sliced(const std::uint8_t* p, std::size_t n, std::uint32_t c) {
  const auto& t = kTables;
  while (n >= 8) {
    const std::uint32_t lo = load32le(p) ^ c;
    const std::uint32_t hi = load32le(p + 4);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  return c;
}

#if defined(TAVRIN_CRC32_CLMUL)
// Carry-less multiplication folds 16-byte blocks into a 16-byte remainder
// that leaves the same register as the bytes it stands for: a block folded
// forward by d bits is multiplied by x^d mod P, split into its two halves
// (the constants are x^(d+32) and x^(d-32) mod P, bit-reflected and shifted
// by one). Four blocks are folded in parallel, 512 bits apart, then into
// one; the remainder and the bytes past the last whole block go through the
// table. Any CPU without the instruction takes the table for everything.
constexpr std::size_t kFoldMin = 64;

__attribute__((target("pclmul,sse2"))) __m128i fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) std::uint32_t folded(const std::uint8_t* p, std::size_t n, std::uint32_t c) {
  const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x1 = load(p + 16);
  __m128i x2 = load(p + 32);
  __m128i x3 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i by4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  while (n >= 64) {
    x0 = _mm_xor_si128(fold(x0, by4), load(p));
    x1 = _mm_xor_si128(fold(x1, by4), load(p + 16));
    x2 = _mm_xor_si128(fold(x2, by4), load(p + 32));
    x3 = _mm_xor_si128(fold(x3, by4), load(p + 48));
    p += 64;
    n -= 64;
  }
  const __m128i by1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  __m128i x = _mm_xor_si128(fold(x0, by1), x1);
  x = _mm_xor_si128(fold(x, by1), x2);
  x = _mm_xor_si128(fold(x, by1), x3);
  while (n >= 16) {
    x = _mm_xor_si128(fold(x, by1), load(p));
    p += 16;
    n -= 16;
  }
  alignas(16) std::uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return sliced(p, n, sliced(rest, sizeof rest, 0));
}

bool has_clmul() {
  static const bool has = __builtin_cpu_supports("pclmul");
  return has;
}
#endif

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
#if defined(TAVRIN_CRC32_CLMUL)
  if (data.size() >= kFoldMin && has_clmul()) return ~folded(data.data(), data.size(), ~crc);
#endif
  return ~sliced(data.data(), data.size(), ~crc);
}

}  // namespace zip
