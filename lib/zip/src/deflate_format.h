// Constants of the deflate format shared by the decoder and the encoder.
#pragma once

#include <array>
#include <cstdint>

namespace zip::format {

inline constexpr unsigned kMaxCodeLength = 15;     // literal/length and distance codes
inline constexpr unsigned kMaxPrecodeLength = 7;   // the code that sends code lengths
inline constexpr unsigned kNumLitlenSymbols = 288; // 286 and 287 exist in the fixed code only
inline constexpr unsigned kMaxLitlenSymbols = 286; // most a dynamic header may declare
inline constexpr unsigned kNumDistSymbols = 32;    // 30 and 31 exist in the fixed code only
inline constexpr unsigned kMaxDistSymbols = 30;
inline constexpr unsigned kNumPrecodeSymbols = 19;
inline constexpr unsigned kEndOfBlock = 256;
inline constexpr unsigned kFirstLengthSymbol = 257;
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 258;
inline constexpr unsigned kWindowSize = 32768;
inline constexpr unsigned kMaxStoredBlock = 65535;

// Length symbols 257..285: base length and number of extra bits.
inline constexpr std::array<std::uint16_t, 29> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Distance symbols 0..29.
inline constexpr std::array<std::uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, 30> kDistExtra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The order in which a dynamic header sends the code-length code's lengths.
inline constexpr std::array<std::uint8_t, 19> kPrecodeOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Code lengths of the fixed literal/length code.
constexpr unsigned fixed_litlen_length(unsigned symbol) {
  return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}
inline constexpr unsigned kFixedDistLength = 5;

// `code` (its first bit the most significant of `length`) with its bits in
// the reverse order, as deflate sends Huffman codes first bit first.
constexpr std::uint32_t reverse_bits(std::uint32_t code, unsigned length) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

}  // namespace zip::format
