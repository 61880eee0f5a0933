// The stages of a QR symbol, shared by the encoder and its tests: codewords
// from the text, the unmasked symbol, masking with format information, and
// the penalty score that picks the mask.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "layout/qr.h"

namespace layout::qr::detail {

inline constexpr int kMaxVersion = 9;
inline constexpr int kMaxSize = 4 * kMaxVersion + 17;
inline constexpr std::size_t kMaxCodewords = 292;  // version 9: 182 data + 110 error correction

constexpr int size_of(int version) { return 4 * version + 17; }

// A square of at most kMaxSize modules, one 64-bit word per row: bit c of
// rows[r] is the module in row r, column c, set for dark. Bits from `size` up
// stay clear; scoring shifts a row up by four and keeps four more light bits
// above it, which still fit in the word.
static_assert(kMaxSize + 8 <= 64);

struct BitMatrix {
  int size = 0;
  std::array<std::uint64_t, kMaxSize> rows{};

  bool get(int row, int column) const { return (rows[row] >> column) & 1u; }
  void set(int row, int column, bool dark) {
    const std::uint64_t bit = std::uint64_t{1} << column;
    rows[row] = dark ? rows[row] | bit : rows[row] & ~bit;
  }
};

// The smallest version whose level-M capacity holds a text of `bytes` bytes,
// or 0 when none does (an empty text included).
int version_for(std::size_t bytes);

// The data and error-correction codewords of `text` in `version`, interleaved
// in placement order. Returns how many were written.
std::size_t make_codewords(std::string_view text, int version,
                           std::span<std::uint8_t, kMaxCodewords> out);

// A symbol before masking: `modules` holds the function patterns and the data
// bits, `function` marks the modules that are not data (format and version
// areas included, so masking leaves them alone).
struct Symbol {
  BitMatrix modules;
  BitMatrix function;
};

Symbol place(int version, std::span<const std::uint8_t> codewords);

// The symbol with `mask` applied to its data modules and the matching format
// information written.
BitMatrix masked(const Symbol& symbol, int mask);

// The four penalty rules of mask selection, kept apart so that each can be
// checked on its own.
struct Penalty {
  std::uint32_t runs = 0;     // N1: runs of five or more of one colour
  std::uint32_t blocks = 0;   // N2: 2 × 2 blocks of one colour
  std::uint32_t finders = 0;  // N3: finder-like 1:1:3:1:1 patterns beside light space
  std::uint32_t balance = 0;  // N4: deviation of the dark share from one half

  std::uint32_t total() const { return runs + blocks + finders + balance; }
};

Penalty score(const BitMatrix& matrix);

// The symbol with a given mask instead of the best one (for comparisons).
std::optional<QrCode> encode_with_mask(std::string_view text, int mask);

}  // namespace layout::qr::detail
