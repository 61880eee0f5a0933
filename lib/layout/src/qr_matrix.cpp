// The module matrix: finder, separator, timing and alignment patterns, the
// version blocks, the data bits in the two-column zigzag, and per mask the
// masked data with its format information.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "qr_symbol.h"

namespace layout::qr::detail {
namespace {

// Alignment-pattern centre coordinates per version (none for version 1).
struct Alignment {
  std::uint8_t count;
  std::array<std::uint8_t, 3> centres;
};

constexpr std::array<Alignment, kMaxVersion + 1> kAlignment = {{
    {0, {}},
    {0, {}},
    {2, {6, 18}},
    {2, {6, 22}},
    {2, {6, 26}},
    {2, {6, 30}},
    {2, {6, 34}},
    {3, {6, 22, 38}},
    {3, {6, 24, 42}},
    {3, {6, 26, 46}},
}};

constexpr bool mask_bit(int mask, int row, int column) {
  const int r = row;
  const int c = column;
  switch (mask) {
    case 0: return (r + c) % 2 == 0;
    case 1: return r % 2 == 0;
    case 2: return c % 3 == 0;
    case 3: return (r + c) % 3 == 0;
    case 4: return (r / 2 + c / 3) % 2 == 0;
    case 5: return (r * c) % 2 + (r * c) % 3 == 0;
    case 6: return ((r * c) % 2 + (r * c) % 3) % 2 == 0;
    default: return ((r + c) % 2 + (r * c) % 3) % 2 == 0;
  }
}

// Every mask repeats down the rows with a period dividing 12, so one word per
// mask and row remainder covers any symbol up to 64 modules wide.
constexpr int kMaskPeriod = 12;
using MaskRows = std::array<std::array<std::uint64_t, kMaskPeriod>, 8>;

constexpr MaskRows make_mask_rows() {
  MaskRows rows{};
  for (int m = 0; m < 8; ++m) {
    for (int r = 0; r < kMaskPeriod; ++r) {
      for (int c = 0; c < 64; ++c) {
        if (mask_bit(m, r, c)) rows[m][r] |= std::uint64_t{1} << c;
      }
    }
  }
  return rows;
}

constexpr MaskRows kMaskRows = make_mask_rows();

// The 15 format bits for level M (indicator 00) and `mask`: 5 data bits, a
// BCH(15,5) remainder with generator 0x537, XOR 0x5412.
std::uint32_t format_bits(int mask) {
  const std::uint32_t data = static_cast<std::uint32_t>(mask);  // level M is 00
  std::uint32_t rem = data;
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  return ((data << 10) | rem) ^ 0x5412;
}

// The 18 version bits: 6 data bits and a BCH(18,6) remainder with generator
// 0x1F25.
std::uint32_t version_bits(int version) {
  std::uint32_t rem = static_cast<std::uint32_t>(version);
  for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
  return (static_cast<std::uint32_t>(version) << 12) | rem;
}

// Calls put(row, column, dark) for both copies of the format information and
// for the dark module beside the lower-left copy.
template <class Put>
void for_format(int size, int mask, Put put) {
  const std::uint32_t bits = format_bits(mask);
  auto bit = [bits](int i) { return ((bits >> i) & 1u) != 0; };
  for (int i = 0; i <= 5; ++i) put(i, 8, bit(i));
  put(7, 8, bit(6));
  put(8, 8, bit(7));
  put(8, 7, bit(8));
  for (int i = 9; i < 15; ++i) put(8, 14 - i, bit(i));
  for (int i = 0; i < 8; ++i) put(8, size - 1 - i, bit(i));
  for (int i = 8; i < 15; ++i) put(size - 15 + i, 8, bit(i));
  put(size - 8, 8, true);
}

class Builder {
 public:
  explicit Builder(int version) : version_(version), size_(size_of(version)) {
    symbol_.modules.size = size_;
    symbol_.function.size = size_;
  }

  Symbol build(std::span<const std::uint8_t> codewords) {
    draw_timing();
    draw_finder(3, 3);
    draw_finder(3, size_ - 4);
    draw_finder(size_ - 4, 3);
    draw_alignment();
    // Reserved now, written per mask.
    for_format(size_, 0, [this](int r, int c, bool dark) { put(r, c, dark); });
    draw_version();
    place_data(codewords);
    return symbol_;
  }

 private:
  void put(int row, int column, bool dark) {
    symbol_.modules.set(row, column, dark);
    symbol_.function.set(row, column, true);
  }

  void draw_timing() {
    for (int i = 0; i < size_; ++i) {
      put(6, i, i % 2 == 0);
      put(i, 6, i % 2 == 0);
    }
  }

  // The 7 × 7 finder with its light separator, clipped at the symbol's edge.
  void draw_finder(int centre_row, int centre_column) {
    for (int dr = -4; dr <= 4; ++dr) {
      for (int dc = -4; dc <= 4; ++dc) {
        const int r = centre_row + dr;
        const int c = centre_column + dc;
        if (r < 0 || r >= size_ || c < 0 || c >= size_) continue;
        const int ring = std::max(std::abs(dr), std::abs(dc));
        put(r, c, ring != 2 && ring != 4);
      }
    }
  }

  void draw_alignment() {
    const Alignment& a = kAlignment[version_];
    const int last = a.count - 1;
    for (int i = 0; i < a.count; ++i) {
      for (int j = 0; j < a.count; ++j) {
        // The three corners that hold finder patterns.
        if ((i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0)) continue;
        for (int dr = -2; dr <= 2; ++dr) {
          for (int dc = -2; dc <= 2; ++dc) {
            put(a.centres[i] + dr, a.centres[j] + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
          }
        }
      }
    }
  }

  void draw_version() {
    if (version_ < 7) return;
    const std::uint32_t bits = version_bits(version_);
    for (int i = 0; i < 18; ++i) {
      const bool dark = ((bits >> i) & 1u) != 0;
      const int a = size_ - 11 + i % 3;
      const int b = i / 3;
      put(b, a, dark);
      put(a, b, dark);
    }
  }

  // Two-column strips from the right edge, alternately upward and downward,
  // skipping the vertical timing column; modules left over stay light.
  void place_data(std::span<const std::uint8_t> codewords) {
    const std::size_t bits = codewords.size() * 8;
    std::size_t i = 0;
    for (int right = size_ - 1; right >= 1; right -= 2) {
      if (right == 6) right = 5;
      const bool upward = ((right + 1) & 2) == 0;
      for (int step = 0; step < size_; ++step) {
        const int row = upward ? size_ - 1 - step : step;
        for (int j = 0; j < 2; ++j) {
          const int column = right - j;
          if (symbol_.function.get(row, column) || i >= bits) continue;
          const bool dark = ((codewords[i >> 3] >> (7 - (i & 7))) & 1u) != 0;
          symbol_.modules.set(row, column, dark);
          ++i;
        }
      }
    }
  }

  int version_;
  int size_;
  Symbol symbol_;
};

}  // namespace

Symbol place(int version, std::span<const std::uint8_t> codewords) {
  return Builder(version).build(codewords);
}

BitMatrix masked(const Symbol& symbol, int mask) {
  BitMatrix out = symbol.modules;
  const int size = out.size;
  const std::uint64_t inside = (std::uint64_t{1} << size) - 1;
  for (int r = 0; r < size; ++r) {
    out.rows[r] ^= kMaskRows[mask][r % kMaskPeriod] & ~symbol.function.rows[r] & inside;
  }
  for_format(size, mask, [&out](int r, int c, bool dark) { out.set(r, c, dark); });
  return out;
}

}  // namespace layout::qr::detail
