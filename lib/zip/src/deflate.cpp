#include "zip/deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "block_writer.h"
#include "deflate_format.h"

namespace zip {
namespace {

using namespace format;

// zlib's tuning per level, so that each level trades speed for size as
// users of zlib expect: stop lazy evaluation at a match of `lazy` bytes
// (greedy levels: only insert the strings of matches up to that length),
// search a quarter of the chain once a match of `good` bytes is in hand,
// stop at a match of `nice` bytes, and follow at most `chain` candidates.
struct LevelConfig {
  unsigned good, lazy, nice, chain;
  bool greedy;
};
constexpr LevelConfig kLevels[10] = {
    {0, 0, 0, 0, true},          {4, 4, 8, 4, true},         {4, 5, 16, 8, true},
    {4, 6, 32, 32, true},        {4, 4, 16, 16, false},      {8, 16, 32, 32, false},
    {8, 16, 128, 128, false},    {8, 32, 128, 256, false},   {32, 128, 258, 1024, false},
    {32, 258, 258, 4096, false},
};

// A match of three bytes this far back costs more than three literals.
constexpr unsigned kTooFar = 4096;

// Hash chains are keyed by the first three bytes. Small inputs get a small
// head table, so that compressing many small buffers (archive entries, PNG
// images) does not clear a large table for each.
constexpr unsigned kMaxHashBits = 15;
constexpr unsigned kMinHashBits = 8;

unsigned hash_bits_for(std::size_t size) {
  unsigned bits = kMinHashBits;
  while (bits < kMaxHashBits && (std::size_t{1} << bits) < size) ++bits;
  return bits;
}
constexpr std::uint32_t kWindowMask = kWindowSize - 1;

// Positions stored in the hash chains are offset by more than a window, so
// that the zero of an empty slot is always out of reach. Distances stay
// below 32768: the chain slot of a position exactly one window back has
// already been reused by the current position.
constexpr std::uint32_t kPosOffset = kWindowSize + 1;

// Inputs are cut into pieces small enough for 32-bit positions; matches do
// not cross from one piece into the previous one.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint16_t load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Number of equal bytes at a and b, at most `limit`.
unsigned common_length(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
  unsigned len = 0;
  while (len + 8 <= limit) {
    const std::uint64_t diff = load64(a + len) ^ load64(b + len);
    if (diff != 0) {
      const unsigned bit = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
      return len + bit / 8;
    }
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

class Matcher {
 public:
  Matcher(const std::uint8_t* data, std::size_t size, const LevelConfig& config)
      : data_(data), size_(static_cast<std::uint32_t>(size)), config_(config), hash_shift_(32 - hash_bits_for(size)),
        head_(new std::uint32_t[std::size_t{1} << hash_bits_for(size)]()),
        prev_(new std::uint32_t[std::min<std::size_t>(kWindowSize, size)]) {}

  void run_greedy(BlockWriter& out);
  void run_lazy(BlockWriter& out);

 private:
  std::uint32_t hash(std::uint32_t pos) const {
    const std::uint8_t* p = data_ + pos;
    const std::uint32_t v = pos + 4 <= size_ ? load32(p) & 0xFFFFFF : p[0] | p[1] << 8 | p[2] << 16;
    return (v * 0x9E3779B1u) >> hash_shift_;
  }
  // Adds the string at `pos` (which has at least three bytes) to its chain
  // and returns the previous head of that chain.
  std::uint32_t insert(std::uint32_t pos) {
    const std::uint32_t h = hash(pos);
    const std::uint32_t previous = head_[h];
    prev_[pos & kWindowMask] = previous;
    head_[h] = pos + kPosOffset;
    return previous;
  }
  // Whether the chain entry `candidate` lies within a window of `pos`: an
  // empty chain (often so in noisy data) needs no search.
  static bool in_window(std::uint32_t pos, std::uint32_t candidate) {
    return pos + kPosOffset - candidate < kWindowSize;
  }
  // The longest match for `pos` longer than `best`, searching from the
  // chain entry `candidate`; 0 when there is none.
  // Inlined into the matching loops: called at nearly every position of
  // noisy data, where the call itself would cost as much as the search.
  __attribute__((always_inline)) unsigned longest_match(std::uint32_t pos, std::uint32_t candidate, unsigned best,
                                                        unsigned chain, unsigned& distance) const;
  void emit(BlockWriter& out, unsigned length, unsigned distance) {
    out.match(length, distance);
    if (out.full()) out.write_block(false);
  }
  void emit(BlockWriter& out, std::uint8_t literal) {
    out.literal(literal);
    if (out.full()) out.write_block(false);
  }

  const std::uint8_t* data_;
  std::uint32_t size_;
  LevelConfig config_;
  unsigned hash_shift_;
  std::unique_ptr<std::uint32_t[]> head_;
  std::unique_ptr<std::uint32_t[]> prev_;
};

inline unsigned Matcher::longest_match(std::uint32_t pos, std::uint32_t candidate, unsigned best, unsigned chain,
                                unsigned& distance) const {
  const unsigned max_length = std::min<std::uint32_t>(kMaxMatch, size_ - pos);
  if (best >= max_length) return 0;
  const unsigned nice = std::min(config_.nice, max_length);
  const std::uint8_t* here = data_ + pos;
  const std::uint32_t here_stored = pos + kPosOffset;
  unsigned found = 0;
  while (chain-- > 0 && here_stored - candidate < kWindowSize) {
    const std::uint8_t* there = data_ + (candidate - kPosOffset);
    // The two bytes that would make this match longer than the best so far,
    // and the first two, decide most candidates.
    if (load16(there + best - 1) == load16(here + best - 1) && load16(there) == load16(here)) {
      const unsigned length = 2 + common_length(there + 2, here + 2, max_length - 2);
      if (length > best) {
        best = length;
        found = length;
        distance = static_cast<unsigned>(here - there);
        if (length >= nice) break;
      }
    }
    candidate = prev_[(candidate - kPosOffset) & kWindowMask];
  }
  return found;
}

void Matcher::run_greedy(BlockWriter& out) {
  std::uint32_t pos = 0;
  while (pos < size_) {
    unsigned length = 0, distance = 0;
    if (pos + kMinMatch <= size_) {
      const std::uint32_t candidate = insert(pos);
      if (in_window(pos, candidate)) length = longest_match(pos, candidate, kMinMatch - 1, config_.chain, distance);
    }
    if (length >= kMinMatch) {
      emit(out, length, distance);
      const std::uint32_t end = pos + length;
      if (length <= config_.lazy) {
        for (std::uint32_t p = pos + 1; p < end && p + kMinMatch <= size_; ++p) insert(p);
      }
      pos = end;
    } else {
      emit(out, data_[pos]);
      ++pos;
    }
  }
}

// Lazy evaluation: a match found at one position is held back while the
// next position is searched; a longer match there wins and the held byte
// goes out as a literal.
void Matcher::run_lazy(BlockWriter& out) {
  std::uint32_t pos = 0;
  bool holding = false;  // the byte before `pos` has not been sent yet
  unsigned held_length = kMinMatch - 1, held_distance = 0;
  while (pos < size_) {
    unsigned length = kMinMatch - 1, distance = 0;
    if (pos + kMinMatch <= size_) {
      const std::uint32_t candidate = insert(pos);
      if (held_length < config_.lazy && in_window(pos, candidate)) {
        const unsigned chain = held_length >= config_.good ? config_.chain >> 2 : config_.chain;
        const unsigned best = std::max(held_length, kMinMatch - 1);
        if (const unsigned found = longest_match(pos, candidate, best, chain, distance); found != 0) {
          length = found;
          if (length == kMinMatch && distance > kTooFar) length = kMinMatch - 1;
        }
      }
    }
    if (holding && held_length >= kMinMatch && length <= held_length) {
      // The held match starts at pos - 1; its strings up to pos are in.
      emit(out, held_length, held_distance);
      const std::uint32_t end = pos - 1 + held_length;
      for (std::uint32_t p = pos + 1; p < end && p + kMinMatch <= size_; ++p) insert(p);
      pos = end;
      holding = false;
      held_length = kMinMatch - 1;
      continue;
    }
    if (holding) emit(out, data_[pos - 1]);
    holding = true;
    held_length = length;
    held_distance = distance;
    ++pos;
  }
  if (holding) emit(out, data_[pos - 1]);
}

}  // namespace

std::vector<std::uint8_t> deflate(std::span<const std::uint8_t> data, int level) {
  level = std::clamp(level, 0, 9);
  std::vector<std::uint8_t> out;
  BlockWriter writer(data.data(), out);
  if (level == 0) {
    writer.write_stored(data.size(), true);
    writer.finish();
    return out;
  }
  const LevelConfig& config = kLevels[level];
  for (std::size_t done = 0; done < data.size();) {
    const std::size_t piece = std::min(data.size() - done, kMaxPiece);
    Matcher matcher(data.data() + done, piece, config);
    if (config.greedy) matcher.run_greedy(writer);
    else matcher.run_lazy(writer);
    done += piece;
  }
  writer.write_block(true);
  writer.finish();
  return out;
}

}  // namespace zip
