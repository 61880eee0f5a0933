// Mask selection scores each masked symbol by four rules; the lowest total
// wins. Rows and columns are scored alike, columns through a transposed copy,
// each line a 64-bit word with one bit per module.
#include <bit>

#include "qr_symbol.h"

namespace layout::qr::detail {
namespace {

std::uint32_t ones(std::uint64_t bits) { return static_cast<std::uint32_t>(std::popcount(bits)); }

// Bit i set when bits i to i + 4 are all set.
std::uint64_t five_set(std::uint64_t x) { return x & (x >> 1) & (x >> 2) & (x >> 3) & (x >> 4); }

// Runs of five or more modules of one colour score length - 2 each, that is
// one for every window of five equal modules inside the run plus two for the
// run's first window (the one whose left neighbour differs or is the edge).
std::uint32_t run_penalty(std::uint64_t line, int size) {
  if (size < 5) return 0;
  const std::uint64_t inside = (std::uint64_t{1} << size) - 1;
  const std::uint64_t window_starts = (std::uint64_t{1} << (size - 4)) - 1;
  std::uint32_t total = 0;
  for (const std::uint64_t colour : {line & inside, ~line & inside}) {
    const std::uint64_t windows = five_set(colour) & window_starts;
    const std::uint64_t firsts = windows & ~(colour << 1);
    total += ones(windows) + 2 * ones(firsts);
  }
  return total;
}

// Dark-light-dark-dark-dark-light-dark with four light modules before it or
// after it, 40 once per occurrence. The line is shifted up by four so that
// the light space outside the symbol is the zero bits on both sides.
std::uint32_t finder_penalty(std::uint64_t line) {
  const std::uint64_t p = line << 4;
  // Bit i set when the pattern starts at i; it reads the same either way.
  const std::uint64_t pattern = p & ~(p >> 1) & (p >> 2) & (p >> 3) & (p >> 4) & ~(p >> 5) & (p >> 6);
  // Bit i set when modules i to i + 3 are light.
  const std::uint64_t light = ~p & ~(p >> 1) & ~(p >> 2) & ~(p >> 3);
  const std::uint64_t light_before = light << 4;
  const std::uint64_t light_after = light >> 7;
  return 40 * ones(pattern & (light_before | light_after));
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
    p.finders += finder_penalty(matrix.rows[i]) + finder_penalty(columns.rows[i]);
    dark += ones(matrix.rows[i]);
  }

  // Bit c of a pair word is set when columns c and c + 1 of both rows agree.
  const std::uint64_t pairs = size > 1 ? (std::uint64_t{1} << (size - 1)) - 1 : 0;
  for (int r = 0; r + 1 < size; ++r) {
    const std::uint64_t a = matrix.rows[r];
    const std::uint64_t b = matrix.rows[r + 1];
    const std::uint64_t all_dark = a & b & (a >> 1) & (b >> 1);
    const std::uint64_t all_light = ~a & ~b & ~(a >> 1) & ~(b >> 1);
    p.blocks += 3 * ones((all_dark | all_light) & pairs);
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
