// The SSE2 operations the JPEG decoder's vector paths use (its inverse DCT,
// colour conversion and chroma upsampling), written with WebAssembly's
// 128-bit SIMD, so that the engine module runs those paths as the native
// program does. Each one gives the bits its SSE2 namesake gives for the
// operands the decoder passes (shift counts below the lane width, the
// immediates it uses), so the decoded pixels stay those of the scalar code.
// Included only by the decoder's translation unit, before the decoder.
#pragma once

#if !defined(__wasm_simd128__)
#error "sse2_on_wasm.h is for WebAssembly builds with -msimd128"
#endif

#include <cstdint>
#include <wasm_simd128.h>

using __m128i = v128_t;

#define TAVRIN_SSE2_INLINE static inline __attribute__((always_inline))

TAVRIN_SSE2_INLINE __m128i _mm_setzero_si128() { return wasm_i64x2_splat(0); }
TAVRIN_SSE2_INLINE __m128i _mm_set1_epi8(char v) { return wasm_i8x16_splat(static_cast<std::int8_t>(v)); }
TAVRIN_SSE2_INLINE __m128i _mm_set1_epi16(short v) { return wasm_i16x8_splat(v); }
TAVRIN_SSE2_INLINE __m128i _mm_set1_epi32(int v) { return wasm_i32x4_splat(v); }
TAVRIN_SSE2_INLINE __m128i _mm_setr_epi16(short a, short b, short c, short d, short e, short f, short g, short h) {
  return wasm_i16x8_make(a, b, c, d, e, f, g, h);
}

TAVRIN_SSE2_INLINE __m128i _mm_load_si128(const __m128i* p) { return wasm_v128_load(p); }
TAVRIN_SSE2_INLINE __m128i _mm_loadu_si128(const __m128i* p) { return wasm_v128_load(p); }
// The low 8 bytes loaded, the high 8 zero.
TAVRIN_SSE2_INLINE __m128i _mm_loadl_epi64(const __m128i* p) { return wasm_v128_load64_zero(p); }
TAVRIN_SSE2_INLINE void _mm_storeu_si128(__m128i* p, __m128i v) { wasm_v128_store(p, v); }
// The low 8 bytes stored.
TAVRIN_SSE2_INLINE void _mm_storel_epi64(__m128i* p, __m128i v) { wasm_v128_store64_lane(p, v, 0); }

TAVRIN_SSE2_INLINE __m128i _mm_add_epi16(__m128i a, __m128i b) { return wasm_i16x8_add(a, b); }
TAVRIN_SSE2_INLINE __m128i _mm_sub_epi16(__m128i a, __m128i b) { return wasm_i16x8_sub(a, b); }
TAVRIN_SSE2_INLINE __m128i _mm_add_epi32(__m128i a, __m128i b) { return wasm_i32x4_add(a, b); }
TAVRIN_SSE2_INLINE __m128i _mm_sub_epi32(__m128i a, __m128i b) { return wasm_i32x4_sub(a, b); }
TAVRIN_SSE2_INLINE __m128i _mm_xor_si128(__m128i a, __m128i b) { return wasm_v128_xor(a, b); }

// Shifts: the decoder's counts are constants below the lane width, where
// WebAssembly's count-modulo-width rule and SSE2's agree.
TAVRIN_SSE2_INLINE __m128i _mm_slli_epi16(__m128i a, int n) { return wasm_i16x8_shl(a, n); }
TAVRIN_SSE2_INLINE __m128i _mm_srli_epi16(__m128i a, int n) { return wasm_u16x8_shr(a, n); }
TAVRIN_SSE2_INLINE __m128i _mm_srai_epi16(__m128i a, int n) { return wasm_i16x8_shr(a, n); }
TAVRIN_SSE2_INLINE __m128i _mm_srai_epi32(__m128i a, int n) { return wasm_i32x4_shr(a, n); }

// The high 16 bits of each signed 16 × 16-bit product.
TAVRIN_SSE2_INLINE __m128i _mm_mulhi_epi16(__m128i a, __m128i b) {
  const v128_t low = wasm_i32x4_extmul_low_i16x8(a, b);
  const v128_t high = wasm_i32x4_extmul_high_i16x8(a, b);
  return wasm_i16x8_shuffle(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
}
// Pairs of signed 16-bit products added into 32 bits (the one overflowing
// case, both pairs −32768², wraps in both).
TAVRIN_SSE2_INLINE __m128i _mm_madd_epi16(__m128i a, __m128i b) { return wasm_i32x4_dot_i16x8(a, b); }

// Saturating narrowing: signed 32 → signed 16, signed 16 → unsigned 8.
TAVRIN_SSE2_INLINE __m128i _mm_packs_epi32(__m128i a, __m128i b) { return wasm_i16x8_narrow_i32x4(a, b); }
TAVRIN_SSE2_INLINE __m128i _mm_packus_epi16(__m128i a, __m128i b) { return wasm_u8x16_narrow_i16x8(a, b); }

TAVRIN_SSE2_INLINE __m128i _mm_unpacklo_epi8(__m128i a, __m128i b) {
  return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
TAVRIN_SSE2_INLINE __m128i _mm_unpackhi_epi8(__m128i a, __m128i b) {
  return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
TAVRIN_SSE2_INLINE __m128i _mm_unpacklo_epi16(__m128i a, __m128i b) {
  return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
}
TAVRIN_SSE2_INLINE __m128i _mm_unpackhi_epi16(__m128i a, __m128i b) {
  return wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}

// Operations with an immediate operand: the decoder uses the lane order
// 0x4e (the two 64-bit halves swapped) and byte shifts by 2.
#define _mm_shuffle_epi32(a, imm) \
  wasm_i32x4_shuffle((a), (a), (imm)&3, ((imm) >> 2) & 3, ((imm) >> 4) & 3, ((imm) >> 6) & 3)
#define _mm_insert_epi16(a, v, lane) wasm_i16x8_replace_lane((a), (lane), static_cast<std::int16_t>(v))
#define _mm_slli_si128(a, n) tavrin_sse2_slli_si128<(n)>(a)
#define _mm_srli_si128(a, n) tavrin_sse2_srli_si128<(n)>(a)

template <int N>
TAVRIN_SSE2_INLINE __m128i tavrin_sse2_slli_si128(__m128i a) {
  static_assert(N == 2, "only the decoder's shift by 2 is written out");
  return wasm_i8x16_shuffle(wasm_i64x2_splat(0), a, 0, 1, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29);
}
template <int N>
TAVRIN_SSE2_INLINE __m128i tavrin_sse2_srli_si128(__m128i a) {
  static_assert(N == 2, "only the decoder's shift by 2 is written out");
  return wasm_i8x16_shuffle(a, wasm_i64x2_splat(0), 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17);
}

#undef TAVRIN_SSE2_INLINE

// The decoder asks whether SSE2 may be used; here it always may.
static int stbi__sse2_available() { return 1; }
