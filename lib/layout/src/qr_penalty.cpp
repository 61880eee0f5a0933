// Mask selection scores each masked symbol by four rules; the lowest total
// wins. Rows and columns are scored alike, columns through a transposed copy,
// each line a 64-bit word with one bit per module.
#include <bit>

#include "qr_symbol.h"

namespace layout::qr::detail {
namespace {

// Runs of five or more modules of one colour: length - 2 each.
std::uint32_t run_penalty(std::uint64_t line, int size) {
  std::uint32_t total = 0;
  int run = 1;
  bool colour = line & 1u;
  for (int i = 1; i <= size; ++i) {
    const bool here = i < size && ((line >> i) & 1u) != 0;
    if (i < size && here == colour) {
      ++run;
      continue;
    }
    if (run >= 5) total += static_cast<std::uint32_t>(run - 2);
    run = 1;
    colour = here;
  }
  return total;
}

// Dark-light-dark-dark-dark-light-dark with four light modules before it or
// after it, 40 once per occurrence. The line is shifted up by four so that
// the light space outside the symbol is the zero bits on both sides.
std::uint32_t finder_penalty(std::uint64_t line, int size) {
  constexpr std::uint64_t kPattern = 0b1011101;  // the same read either way
  const std::uint64_t padded = line << 4;
  std::uint32_t total = 0;
  for (int p = 4; p + 7 <= size + 4; ++p) {
    if (((padded >> p) & 0x7F) != kPattern) continue;
    const bool light_before = ((padded >> (p - 4)) & 0xF) == 0;
    const bool light_after = ((padded >> (p + 7)) & 0xF) == 0;
    if (light_before || light_after) total += 40;
  }
  return total;
}

BitMatrix transposed(const BitMatrix& m) {
  BitMatrix t;
  t.size = m.size;
  for (int r = 0; r < m.size; ++r) {
    std::uint64_t row = m.rows[r];
    while (row != 0) {
      const int c = std::countr_zero(row);
      t.rows[c] |= std::uint64_t{1} << r;
      row &= row - 1;
    }
  }
  return t;
}

}  // namespace

Penalty score(const BitMatrix& matrix) {
  const int size = matrix.size;
  const BitMatrix columns = transposed(matrix);
  Penalty p;
  std::uint32_t dark = 0;
  for (int i = 0; i < size; ++i) {
    p.runs += run_penalty(matrix.rows[i], size) + run_penalty(columns.rows[i], size);
    p.finders += finder_penalty(matrix.rows[i], size) + finder_penalty(columns.rows[i], size);
    dark += static_cast<std::uint32_t>(std::popcount(matrix.rows[i]));
  }

  // Bit c of a pair word is set when columns c and c + 1 of both rows agree.
  const std::uint64_t pairs = size > 1 ? (std::uint64_t{1} << (size - 1)) - 1 : 0;
  for (int r = 0; r + 1 < size; ++r) {
    const std::uint64_t a = matrix.rows[r];
    const std::uint64_t b = matrix.rows[r + 1];
    const std::uint64_t all_dark = a & b & (a >> 1) & (b >> 1);
    const std::uint64_t all_light = ~a & ~b & ~(a >> 1) & ~(b >> 1);
    p.blocks += 3 * static_cast<std::uint32_t>(std::popcount((all_dark | all_light) & pairs));
  }

  const std::int64_t total = static_cast<std::int64_t>(size) * size;
  if (total > 0) {
    const std::int64_t diff = 2 * static_cast<std::int64_t>(dark) - total;
    const std::int64_t deviation = diff < 0 ? -diff : diff;
    p.balance = static_cast<std::uint32_t>(10 * (deviation * 10 / total));
  }
  return p;
}

}  // namespace layout::qr::detail
