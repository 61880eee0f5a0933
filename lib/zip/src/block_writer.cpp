/*
 * Chooses the form of each deflate block and packs it into bits. The caller feeds BlockWriter
 * literals and matches, calls write_block when full() says so and once more for the last block,
 * then finish(). Besides the symbols, BlockWriter keeps their frequencies, from which write_block
 * derives a dynamic code and prices all three forms before writing one. Stored blocks are copied
 * from the original input, which must therefore outlive the writer. BitWriter stores eight bytes
 * at a time without checking for room, so space has to be reserved before each run of writes.
 */
#include "block_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/panic.h"
#include "huffman_code.h"

namespace zip {
namespace {

using namespace format;

// Bit 31 tells a match from a literal, whose value is at most 255.
constexpr std::uint32_t kMatchFlag = 0x80000000u;

// Length symbol (0..28, counted from 257) for each length - 3.
constexpr std::array<std::uint8_t, 256> make_length_symbols() {
  // Lengths sharing a symbol fill consecutive slots: 11 and 12 both map to symbol 8, and the extra
  // bits tell them apart. The bound 259 is one past the longest match, 258.
  std::array<std::uint8_t, 256> t{};
  for (unsigned s = 0; s < kLengthBase.size(); ++s)
    for (unsigned len = kLengthBase[s]; len < (s + 1 < kLengthBase.size() ? kLengthBase[s + 1] : 259u); ++len)
      t[len - 3] = static_cast<std::uint8_t>(s);
  return t;
}
// Distance symbol for distance - 1: direct for the first 256, then by
// (distance - 1) >> 7, which is exact because every base above 256 is
// aligned to 128.
constexpr std::array<std::uint8_t, 512> make_dist_symbols() {
  std::array<std::uint8_t, 512> t{};
  for (unsigned s = 0; s < kDistBase.size(); ++s) {
    // One past the largest distance, 32768, closes the last symbol's range.
    const unsigned end = s + 1 < kDistBase.size() ? kDistBase[s + 1] : 32769u;
    for (unsigned d = kDistBase[s]; d < end; ++d) {
      if (d - 1 < 256) t[d - 1] = static_cast<std::uint8_t>(s);
      else t[256 + ((d - 1) >> 7)] = static_cast<std::uint8_t>(s);
    }
  }
  return t;
}
constexpr auto kLengthSymbol = make_length_symbols();
constexpr auto kDistSymbol = make_dist_symbols();

// Takes distances 1 to 32768. For 300, d is 299 and 299 >> 7 is 2, so slot 258 answers; the
// largest lands in slot 511.
unsigned dist_symbol(unsigned distance) {
  const unsigned d = distance - 1;
  return d < 256 ? kDistSymbol[d] : kDistSymbol[256 + (d >> 7)];
}

struct FixedCode {
  std::uint8_t litlen_lengths[kNumLitlenSymbols];
  std::uint16_t litlen_codes[kNumLitlenSymbols];
  std::uint8_t dist_lengths[kNumDistSymbols];
  std::uint16_t dist_codes[kNumDistSymbols];
};

// Built on the first call and shared afterwards. Codes are assigned over the whole alphabet
// because a canonical code depends on how many symbols have each length, used or not.
const FixedCode& fixed_code() {
  static const FixedCode code = [] {
    FixedCode c{};
    for (unsigned s = 0; s < kNumLitlenSymbols; ++s) c.litlen_lengths[s] = static_cast<std::uint8_t>(fixed_litlen_length(s));
    for (unsigned s = 0; s < kNumDistSymbols; ++s) c.dist_lengths[s] = kFixedDistLength;
    build_codes(c.litlen_lengths, kNumLitlenSymbols, c.litlen_codes);
    build_codes(c.dist_lengths, kNumDistSymbols, c.dist_codes);
    return c;
  }();
  return code;
}

// Bits the gathered symbols take under the given code lengths.
std::uint64_t symbol_bits(const std::uint32_t* litlen_freq, const std::uint32_t* dist_freq,
                          const std::uint8_t* litlen_lengths, const std::uint8_t* dist_lengths) {
  std::uint64_t bits = 0;
  // This range includes the end-of-block symbol, which write_block has counted once.
  for (unsigned s = 0; s < kFirstLengthSymbol; ++s) bits += std::uint64_t{litlen_freq[s]} * litlen_lengths[s];
  // A length or distance costs its code plus its extra bits, each time it occurs.
  for (unsigned i = 0; i < kLengthBase.size(); ++i)
    bits += std::uint64_t{litlen_freq[kFirstLengthSymbol + i]} * (litlen_lengths[kFirstLengthSymbol + i] + kLengthExtra[i]);
  for (unsigned i = 0; i < kDistBase.size(); ++i)
    bits += std::uint64_t{dist_freq[i]} * (dist_lengths[i] + kDistExtra[i]);
  return bits;
}

// The code lengths of both codes, run-length coded with the code-length
// alphabet: 16 repeats the previous length 3-6 times, 17 and 18 send 3-10
// and 11-138 zeros. Each item is a symbol and the value of its extra bits.
struct LengthItems {
  // Room for the worst case of one item per length, since add does no bounds check.
  std::uint8_t symbol[kMaxLitlenSymbols + kMaxDistSymbols];
  std::uint8_t extra[kMaxLitlenSymbols + kMaxDistSymbols];
  unsigned size = 0;

  void add(unsigned sym, unsigned value) {
    symbol[size] = static_cast<std::uint8_t>(sym);
    extra[size] = static_cast<std::uint8_t>(value);
    ++size;
  }
};

// Splits each run of equal lengths into the fewest repeats the loops below can use. Eight equal
// nonzero lengths become the value, a repeat of 6 and the value again; 150 zeros become 138 and
// then 12.
void run_length_code(const std::uint8_t* lengths, unsigned n, LengthItems& items) {
  unsigned i = 0;
  while (i < n) {
    const std::uint8_t value = lengths[i];
    unsigned run = 1;
    while (i + run < n && lengths[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      while (run >= 11) {
        const unsigned r = std::min(run, 138u);
        items.add(18, r - 11);
        run -= r;
      }
      if (run >= 3) {
        items.add(17, run - 3);
        run = 0;
      }
    } else {
      // Symbol 16 repeats the previous length, so the value itself has to be sent first.
      items.add(value, 0);
      --run;
      while (run >= 3) {
        const unsigned r = std::min(run, 6u);
        items.add(16, r - 3);
        run -= r;
      }
    }
    while (run-- > 0) items.add(value, 0);
  }
}

// Indexed by symbol - 16.
constexpr unsigned kPrecodeExtraBits[3] = {2, 3, 7};

}  // namespace

// Resizing can move the storage, so a Local taken before this call must not be used after it.
void BitWriter::reserve(std::size_t bytes) {
  // Eight bytes of slack for the unaligned eight-byte stores.
  const std::size_t need = pos_ + bytes + 16;
  // Growing by at least half keeps repeated calls from copying the output each time: 1000 bytes
  // with 1010 needed become 1500.
  if (out_.size() < need) out_.resize(std::max(need, out_.size() + out_.size() / 2));
}

void BitWriter::flush() {
  std::uint64_t v = buf_;
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  // Stores all eight bytes but advances only over the complete ones; the next store rewrites the
  // partial byte. With 19 bits pending, pos_ moves by 2 and 3 bits stay in buf_.
  std::memcpy(out_.data() + pos_, &v, 8);
  const unsigned bytes = count_ >> 3;
  pos_ += bytes;
  // Shifting a 64-bit value by 64 is undefined, hence the separate case.
  buf_ = bytes == 8 ? 0 : buf_ >> (8 * bytes);
  count_ &= 7;
}

void BitWriter::align_to_byte() {
  // Bits above count_ in buf_ are zero, so raising the count pads with zeros. An already aligned
  // writer gains nothing.
  count_ = (count_ + 7) & ~7u;
  flush();
}

void BitWriter::copy_bytes(const std::uint8_t* data, std::size_t size) {
  // Pending bits would otherwise end up after the copied bytes. The caller must have reserved the
  // room.
  TAVRIN_ASSERT(count_ == 0);
  if (size > 0) std::memcpy(out_.data() + pos_, data, size);
  pos_ += size;
}

void BitWriter::finish() {
  align_to_byte();
  out_.resize(pos_);
}

// Output starts at offset 0 of the vector, over anything it held. The symbol array is left
// uninitialised, as num_symbols_ marks the valid part.
BlockWriter::BlockWriter(const std::uint8_t* data, std::vector<std::uint8_t>& out)
    : data_(data), bits_(out), symbols_(new std::uint32_t[kBlockSymbols]) {}

void BlockWriter::match(unsigned length, unsigned distance) {
  // Length 10 at distance 300 packs as 0x80000000 | 7 << 15 | 299 = 0x8003812B. The caller must
  // have checked full(), since the array has no spare slot.
  symbols_[num_symbols_++] = kMatchFlag | (length - kMinMatch) << 15 | (distance - 1);
  ++litlen_freq_[kFirstLengthSymbol + kLengthSymbol[length - kMinMatch]];
  ++dist_freq_[dist_symbol(distance)];
  covered_ += length;
}

void BlockWriter::reset_block() {
  // The next block's stored form begins where this one's input ended.
  block_begin_ += covered_;
  covered_ = 0;
  num_symbols_ = 0;
  std::fill(std::begin(litlen_freq_), std::end(litlen_freq_), 0);
  std::fill(std::begin(dist_freq_), std::end(dist_freq_), 0);
}

std::uint64_t BlockWriter::stored_cost(std::size_t size) const {
  // Each piece of at most 65535 bytes: 3 header bits, padding to a byte
  // boundary, LEN and NLEN, the bytes. Later pieces start byte-aligned.
  const std::uint64_t pieces = size == 0 ? 1 : (size + kMaxStoredBlock - 1) / kMaxStoredBlock;
  // At bit position 6 the header ends at bit 9, so 7 bits of padding reach 16; at position 5 none
  // are needed.
  const std::uint64_t first_pad = (8 - (bits_.bit_position() + 3) % 8) % 8;
  return pieces * (3 + 32) + first_pad + (pieces - 1) * 5 + 8 * std::uint64_t{size};
}

void BlockWriter::write_stored(std::size_t size, bool final_block) {
  // Each piece needs a header byte and four length bytes.
  bits_.reserve(size + 5 * (size / kMaxStoredBlock + 1) + 1);
  const std::uint8_t* p = data_ + block_begin_;
  // Runs at least once, so an empty input still yields a valid empty block. 70000 bytes become
  // pieces of 65535 and 4465, and only the last can carry the final bit.
  do {
    const std::size_t piece = std::min<std::size_t>(size, kMaxStoredBlock);
    const bool last = piece == size;
    bits_.put(final_block && last ? 1 : 0, 1);
    bits_.put(0, 2);
    bits_.align_to_byte();
    bits_.put(piece, 16);
    // The mask matters: put does not trim its value, so higher bits would corrupt what follows.
    bits_.put(~piece & 0xFFFF, 16);
    bits_.flush();
    bits_.copy_bytes(p, piece);
    p += piece;
    size -= piece;
  } while (size > 0);
}

void BlockWriter::write_block(bool final_block) {
  // Every block ends with this symbol exactly once, so it needs a code even though literal and
  // match never count it.
  litlen_freq_[kEndOfBlock] = 1;

  // The dynamic code and its header.
  std::uint8_t litlen_lengths[kNumLitlenSymbols] = {};
  std::uint8_t dist_lengths[kNumDistSymbols] = {};
  // Symbols past kMaxLitlenSymbols keep the zero lengths set above, which build_codes later reads
  // as unused.
  build_code_lengths(litlen_freq_, kMaxLitlenSymbols, kMaxCodeLength, litlen_lengths);
  build_code_lengths(dist_freq_, kMaxDistSymbols, kMaxCodeLength, dist_lengths);
  // Trailing zero lengths are not sent. The header stores the counts minus 257 and minus 1, which
  // sets the two floors.
  unsigned num_litlen = kMaxLitlenSymbols;
  while (num_litlen > 257 && litlen_lengths[num_litlen - 1] == 0) --num_litlen;
  unsigned num_dist = kMaxDistSymbols;
  while (num_dist > 1 && dist_lengths[num_dist - 1] == 0) --num_dist;

  // Joined without a gap, because a run may cross from the first code's lengths into the second's.
  std::uint8_t all_lengths[kMaxLitlenSymbols + kMaxDistSymbols];
  std::memcpy(all_lengths, litlen_lengths, num_litlen);
  std::memcpy(all_lengths + num_litlen, dist_lengths, num_dist);
  LengthItems items;
  run_length_code(all_lengths, num_litlen + num_dist, items);
  std::uint32_t precode_freq[kNumPrecodeSymbols] = {};
  for (unsigned i = 0; i < items.size; ++i) ++precode_freq[items.symbol[i]];
  std::uint8_t precode_lengths[kNumPrecodeSymbols];
  build_code_lengths(precode_freq, kNumPrecodeSymbols, kMaxPrecodeLength, precode_lengths);
  // kPrecodeOrder, not symbol order, decides which lengths trail and can be dropped; at least four
  // are sent.
  unsigned num_precode = kNumPrecodeSymbols;
  while (num_precode > 4 && precode_lengths[kPrecodeOrder[num_precode - 1]] == 0) --num_precode;

  std::uint64_t header_bits = 5 + 5 + 4 + 3 * num_precode;
  for (unsigned s = 0; s < kNumPrecodeSymbols; ++s) {
    header_bits += std::uint64_t{precode_freq[s]} * precode_lengths[s];
    if (s >= 16) header_bits += std::uint64_t{precode_freq[s]} * kPrecodeExtraBits[s - 16];
  }
  const std::uint64_t dynamic_bits =
      3 + header_bits + symbol_bits(litlen_freq_, dist_freq_, litlen_lengths, dist_lengths);
  const FixedCode& fixed = fixed_code();
  const std::uint64_t fixed_bits =
      3 + symbol_bits(litlen_freq_, dist_freq_, fixed.litlen_lengths, fixed.dist_lengths);
  const std::uint64_t stored_bits = stored_cost(covered_);

  // Ties go to stored, then to fixed. The costs include the 3 header bits, and the stored cost
  // also depends on the current bit position.
  if (stored_bits <= std::min(dynamic_bits, fixed_bits)) {
    write_stored(covered_, final_block);
  } else if (fixed_bits <= dynamic_bits) {
    bits_.reserve(static_cast<std::size_t>(fixed_bits / 8) + 8);
    bits_.put(final_block ? 1 : 0, 1);
    bits_.put(1, 2);
    write_symbols(fixed.litlen_lengths, fixed.litlen_codes, fixed.dist_lengths, fixed.dist_codes);
  } else {
    bits_.reserve(static_cast<std::size_t>(dynamic_bits / 8) + 8);
    bits_.put(final_block ? 1 : 0, 1);
    bits_.put(2, 2);
    bits_.put(num_litlen - 257, 5);
    bits_.put(num_dist - 1, 5);
    bits_.put(num_precode - 4, 4);
    bits_.flush();
    for (unsigned i = 0; i < num_precode; ++i) {
      bits_.put(precode_lengths[kPrecodeOrder[i]], 3);
      bits_.flush();
    }
    std::uint16_t precode_codes[kNumPrecodeSymbols];
    build_codes(precode_lengths, kNumPrecodeSymbols, precode_codes);
    // Written from the same items that were priced, so the output matches header_bits.
    for (unsigned i = 0; i < items.size; ++i) {
      const unsigned sym = items.symbol[i];
      bits_.put(precode_codes[sym], precode_lengths[sym]);
      if (sym >= 16) bits_.put(items.extra[i], kPrecodeExtraBits[sym - 16]);
      bits_.flush();
    }
    std::uint16_t litlen_codes[kNumLitlenSymbols];
    std::uint16_t dist_codes[kNumDistSymbols];
    build_codes(litlen_lengths, kNumLitlenSymbols, litlen_codes);
    build_codes(dist_lengths, kNumDistSymbols, dist_codes);
    write_symbols(litlen_lengths, litlen_codes, dist_lengths, dist_codes);
  }
  // Needed after all three forms, as write_stored does not advance block_begin_ itself.
  reset_block();
}

void BlockWriter::write_symbols(const std::uint8_t* litlen_lengths, const std::uint16_t* litlen_codes,
                                const std::uint8_t* dist_lengths, const std::uint16_t* dist_codes) {
  // The copy cannot grow the vector, so write_block reserves the whole block beforehand.
  BitWriter::Local bits = bits_.local();
  const std::uint32_t* const symbols = symbols_.get();
  const std::size_t count = num_symbols_;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t sym = symbols[i];
    if ((sym & kMatchFlag) == 0) {
      bits.put(litlen_codes[sym], litlen_lengths[sym]);
    } else {
      const unsigned length = ((sym >> 15) & 0xFF) + kMinMatch;
      const unsigned distance = (sym & 0x7FFF) + 1;
      const unsigned ls = kLengthSymbol[length - kMinMatch];
      bits.put(litlen_codes[kFirstLengthSymbol + ls], litlen_lengths[kFirstLengthSymbol + ls]);
      bits.put(length - kLengthBase[ls], kLengthExtra[ls]);
      const unsigned ds = dist_symbol(distance);
      bits.put(dist_codes[ds], dist_lengths[ds]);
      bits.put(distance - kDistBase[ds], kDistExtra[ds]);
    }
    // One flush per symbol is enough: at most 7 bits carried over plus 15 + 5 + 15 + 13 for a
    // match make 55, within the 64-bit buffer.
    bits.flush();
  }
  bits.put(litlen_codes[kEndOfBlock], litlen_lengths[kEndOfBlock]);
  bits.flush();
  // Hands position and pending bits back; otherwise the next block would overwrite this one.
  bits_.adopt(bits);
}

}  // namespace zip
