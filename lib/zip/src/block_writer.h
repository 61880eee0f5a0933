// The encoder's back end: collects literals and matches, and writes them as
// deflate blocks, each in whichever of the stored, fixed-code and
// dynamic-code forms is shortest.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "deflate_format.h"

namespace zip {

// Appends bits to a byte vector, first bit lowest. Whole bytes are stored
// eight at a time, so the vector keeps some slack past the written end.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Makes room for `bytes` more bytes of output.
  void reserve(std::size_t bytes);
  // Adds up to 56 bits in total between two calls of flush().
  void put(std::uint64_t bits, unsigned count) {
    buf_ |= bits << count_;
    count_ += count;
  }
  void flush();
  void align_to_byte();
  void copy_bytes(const std::uint8_t* data, std::size_t size);
  std::uint64_t bit_position() const { return 8 * pos_ + count_; }
  // Writes the last partial byte and trims the vector to the output.
  void finish();

  // The same bit writing on a copy of the writer's state held in locals:
  // stores through the byte pointer may alias anything, so a loop that puts
  // and flushes through the writer would reload its fields after every
  // store. Taken from a writer and handed back when done; room must have
  // been reserved first.
  struct Local {
    std::uint8_t* out;
    std::size_t pos;
    std::uint64_t buf;
    unsigned count;

    void put(std::uint64_t bits, unsigned n) {
      buf |= bits << count;
      count += n;
    }
    void flush() {
      std::uint64_t v = buf;
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      std::memcpy(out + pos, &v, 8);
      const unsigned bytes = count >> 3;
      pos += bytes;
      buf = bytes == 8 ? 0 : buf >> (8 * bytes);
      count &= 7;
    }
  };
  Local local() { return Local{out_.data(), pos_, buf_, count_}; }
  void adopt(const Local& local) {
    pos_ = local.pos;
    buf_ = local.buf;
    count_ = local.count;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t pos_ = 0;
  std::uint64_t buf_ = 0;
  unsigned count_ = 0;
};

class BlockWriter {
 public:
  // Symbols gathered before a block is written, as zlib does at its default
  // memory level: enough to adapt the code to changing data.
  static constexpr std::size_t kBlockSymbols = 16383;

  BlockWriter(const std::uint8_t* data, std::vector<std::uint8_t>& out);

  void literal(std::uint8_t byte) {
    symbols_[num_symbols_++] = byte;
    ++litlen_freq_[byte];
    ++covered_;
  }
  void match(unsigned length, unsigned distance);
  bool full() const { return num_symbols_ == kBlockSymbols; }

  // Writes the gathered symbols as one block, covering the input bytes from
  // the end of the previous block.
  void write_block(bool final_block);
  // Writes the stored form of the next `size` input bytes.
  void write_stored(std::size_t size, bool final_block);
  void finish() { bits_.finish(); }

 private:
  void reset_block();
  std::uint64_t stored_cost(std::size_t size) const;
  void write_symbols(const std::uint8_t* litlen_lengths, const std::uint16_t* litlen_codes,
                     const std::uint8_t* dist_lengths, const std::uint16_t* dist_codes);

  const std::uint8_t* data_;
  BitWriter bits_;
  std::size_t block_begin_ = 0;  // input offset where the current block starts
  std::size_t covered_ = 0;      // input bytes the gathered symbols stand for
  std::unique_ptr<std::uint32_t[]> symbols_;  // a literal byte, or kMatchFlag | (length - 3) << 15 | (distance - 1)
  std::size_t num_symbols_ = 0;
  std::uint32_t litlen_freq_[format::kNumLitlenSymbols] = {};
  std::uint32_t dist_freq_[format::kNumDistSymbols] = {};
};

}  // namespace zip
