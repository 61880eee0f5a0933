#include "zip/inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "base/panic.h"
#include "base/number_text.h"
#include "decode_table.h"
#include "deflate_format.h"
#include "inflate_growing.h"

namespace zip {
namespace {

using namespace format;

std::uint64_t load64le(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Decoding state of one call. The tables are large enough for any code the
// builder accepts (decode_table.h), so they live here rather than on the
// stack of the page's module.
struct Decoder {
  const std::uint8_t* in_begin;
  const std::uint8_t* in;
  const std::uint8_t* in_end;
  std::uint8_t* out_begin;
  std::uint8_t* out;
  std::uint8_t* out_end;

  // Bits not yet consumed, the next one lowest. After a refill at least 56
  // bits are valid; bits above `bitsleft` are either zero or the true next
  // bits of the input, so OR-ing the input in again is harmless.
  std::uint64_t bitbuf = 0;
  unsigned bitsleft = 0;
  // Zero bytes appended past the end of the input by refills; consuming any
  // of them means the stream was cut off.
  unsigned overrun = 0;

  bool fixed_tables_loaded = false;

  // Where a decoding that ran out of output space stopped, so that it can
  // go on in a larger buffer: the block under way and the one piece of
  // output it had already decoded but could not write.
  enum class Block : std::uint8_t { none, stored, huffman };
  Block block = Block::none;
  bool final_block = false;
  std::size_t stored_left = 0;
  int held_literal = -1;
  std::size_t held_length = 0;
  std::size_t held_distance = 0;

  std::uint32_t litlen[kLitlenTableSize];
  std::uint32_t dist[kDistTableSize];
  std::uint32_t precode[kPrecodeTableSize];
  std::uint8_t lengths[kMaxLitlenSymbols + kMaxDistSymbols];

  bool refill() {
    if (in_end - in >= 8) {
      bitbuf |= load64le(in) << bitsleft;
      const unsigned bytes = (63 - bitsleft) >> 3;
      in += bytes;
      bitsleft += bytes << 3;
      return true;
    }
    while (bitsleft < 56) {
      if (in < in_end) {
        bitbuf |= static_cast<std::uint64_t>(*in++) << bitsleft;
      } else if (++overrun > 8) {
        // More than 64 bits past the end were needed: whatever the buffer
        // held before, some of the bits consumed were not input.
        return false;
      }
      bitsleft += 8;
    }
    return true;
  }
  std::uint32_t bits(unsigned n) const { return static_cast<std::uint32_t>(bitbuf & ((std::uint64_t{1} << n) - 1)); }
  void consume(unsigned n) {
    bitbuf >>= n;
    bitsleft -= n;
  }
  std::uint32_t take(unsigned n) {
    const std::uint32_t v = bits(n);
    consume(n);
    return v;
  }

  // Bits consumed so far, counting any appended zeros.
  std::uint64_t consumed_bits() const {
    return 8 * (static_cast<std::uint64_t>(in - in_begin) + overrun) - bitsleft;
  }

  InflateStatus run();
  bool stored_header();
  InflateStatus stored_body();
  bool write_held();
  bool read_dynamic_header();
  void load_fixed_tables();
  InflateStatus huffman_block();
};

constexpr InflateStatus kBad = InflateStatus::bad_data;

InflateStatus Decoder::run() {
  for (;;) {
    if (block == Block::none) {
      if (!refill()) return kBad;
      final_block = take(1) != 0;
      const unsigned type = take(2);
      if (type == 0) {
        if (!stored_header()) return kBad;
        block = Block::stored;
      } else if (type == 1) {
        load_fixed_tables();
        block = Block::huffman;
      } else if (type == 2) {
        if (!read_dynamic_header()) return kBad;
        fixed_tables_loaded = false;
        block = Block::huffman;
      } else {
        return kBad;
      }
    }
    const InflateStatus status = block == Block::stored ? stored_body() : huffman_block();
    if (status != InflateStatus::ok) return status;
    block = Block::none;
    if (final_block) return InflateStatus::ok;
  }
}

bool Decoder::stored_header() {
  consume(bitsleft & 7);
  // Hand the whole bytes still in the bit buffer back to the input.
  const unsigned held = bitsleft >> 3;
  if (held < overrun) return false;
  in -= held - overrun;
  overrun = 0;
  bitbuf = 0;
  bitsleft = 0;
  if (in_end - in < 4) return false;
  const unsigned len = in[0] | in[1] << 8;
  const unsigned nlen = in[2] | in[3] << 8;
  in += 4;
  if (len != (~nlen & 0xFFFFu)) return false;
  if (static_cast<std::size_t>(in_end - in) < len) return false;
  stored_left = len;
  return true;
}

// The block's bytes go out whole or not at all.
InflateStatus Decoder::stored_body() {
  if (static_cast<std::size_t>(out_end - out) < stored_left) return InflateStatus::no_space;
  if (stored_left > 0) std::memcpy(out, in, stored_left);
  in += stored_left;
  out += stored_left;
  stored_left = 0;
  return InflateStatus::ok;
}

// Writes the literal or match decoded before the output ran out; false
// while it still does not fit.
bool Decoder::write_held() {
  if (held_literal >= 0) {
    if (out == out_end) return false;
    *out++ = static_cast<std::uint8_t>(held_literal);
    held_literal = -1;
  }
  if (held_length > 0) {
    if (static_cast<std::size_t>(out_end - out) < held_length) return false;
    const std::uint8_t* src = out - held_distance;
    for (std::size_t i = 0; i < held_length; ++i) *out++ = *src++;
    held_length = 0;
  }
  return true;
}

void Decoder::load_fixed_tables() {
  if (fixed_tables_loaded) return;
  std::uint8_t lens[kNumLitlenSymbols];
  for (unsigned s = 0; s < kNumLitlenSymbols; ++s) lens[s] = static_cast<std::uint8_t>(fixed_litlen_length(s));
  const bool litlen_ok = build_litlen_table(lens, kNumLitlenSymbols, litlen);
  std::uint8_t dlens[kNumDistSymbols];
  std::fill(std::begin(dlens), std::end(dlens), static_cast<std::uint8_t>(kFixedDistLength));
  const bool dist_ok = build_dist_table(dlens, kNumDistSymbols, dist);
  TAVRIN_ASSERT(litlen_ok && dist_ok);
  fixed_tables_loaded = true;
}

bool Decoder::read_dynamic_header() {
  if (!refill()) return false;
  const unsigned num_litlen = take(5) + 257;
  const unsigned num_dist = take(5) + 1;
  const unsigned num_precode = take(4) + 4;
  if (num_litlen > kMaxLitlenSymbols || num_dist > kMaxDistSymbols) return false;

  std::uint8_t precode_lengths[kNumPrecodeSymbols] = {};
  for (unsigned i = 0; i < num_precode; ++i) {
    if (bitsleft < 3 && !refill()) return false;
    precode_lengths[kPrecodeOrder[i]] = static_cast<std::uint8_t>(take(3));
  }
  if (!build_precode_table(precode_lengths, precode)) return false;

  const unsigned total = num_litlen + num_dist;
  unsigned i = 0;
  while (i < total) {
    // A code-length symbol and its extra bits take at most 7 + 7 bits.
    if (bitsleft < 14 && !refill()) return false;
    const std::uint32_t e = precode[bits(kPrecodeTableBits)];
    consume(entry_bits(e));
    const unsigned sym = entry_value(e);
    if (sym < 16) {
      lengths[i++] = static_cast<std::uint8_t>(sym);
      continue;
    }
    unsigned repeat;
    std::uint8_t value = 0;
    if (sym == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + take(2);
    } else if (sym == 17) {
      repeat = 3 + take(3);
    } else {
      repeat = 11 + take(7);
    }
    if (repeat > total - i) return false;
    std::memset(lengths + i, value, repeat);
    i += repeat;
  }
  if (lengths[kEndOfBlock] == 0) return false;
  return build_litlen_table(lengths, num_litlen, litlen) &&
         build_dist_table(lengths + num_litlen, num_dist, dist);
}

InflateStatus Decoder::huffman_block() {
  if (!write_held()) return InflateStatus::no_space;
  for (;;) {
    if (!refill()) return kBad;
    std::uint32_t e = litlen[bits(kLitlenTableBits)];
    if (entry_kind(e) == kSubtable) {
      consume(kLitlenTableBits);
      e = litlen[entry_value(e) + bits(entry_extra(e))];
    }
    consume(entry_bits(e));
    const unsigned kind = entry_kind(e);
    if (kind == kLiteral) {
      if (out == out_end) {
        held_literal = static_cast<int>(entry_value(e));
        return InflateStatus::no_space;
      }
      *out++ = static_cast<std::uint8_t>(entry_value(e));
      // Up to two more literals fit in the bits left (56 - 3 * 15 > 0).
      for (int k = 0; k < 2; ++k) {
        e = litlen[bits(kLitlenTableBits)];
        if (entry_kind(e) != kLiteral) break;
        if (out == out_end) return InflateStatus::no_space;
        consume(entry_bits(e));
        *out++ = static_cast<std::uint8_t>(entry_value(e));
      }
      continue;
    }
    if (kind == kEndOfBlockCode) return InflateStatus::ok;
    if (kind != kLength) return kBad;

    // Length code and extra bits take at most 20 bits; the distance code
    // and its extra bits at most 28 more: 48 of the 56 refilled.
    const std::size_t length = entry_value(e) + take(entry_extra(e));
    std::uint32_t d = dist[bits(kDistTableBits)];
    if (entry_kind(d) == kSubtable) {
      consume(kDistTableBits);
      d = dist[entry_value(d) + bits(entry_extra(d))];
    }
    if (entry_kind(d) != kLiteral) return kBad;
    consume(entry_bits(d));
    const std::size_t distance = entry_value(d) + take(entry_extra(d));
    if (distance > static_cast<std::size_t>(out - out_begin)) return kBad;
    const std::size_t room = static_cast<std::size_t>(out_end - out);
    if (length > room) {
      held_length = length;
      held_distance = distance;
      return InflateStatus::no_space;
    }

    std::uint8_t* dst = out;
    const std::uint8_t* src = out - distance;
    out += length;
    if (room >= length + 8) {
      if (distance >= 8) {
        // Chunks of eight never read what the same chunk writes; the last
        // may run up to seven bytes past the match, inside the buffer.
        do {
          std::memcpy(dst, src, 8);
          dst += 8;
          src += 8;
        } while (dst < out);
        continue;
      }
      if (distance == 1) {
        std::memset(dst, *src, length);
        continue;
      }
    }
    while (dst < out) *dst++ = *src++;
  }
}

}  // namespace

Inflated inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, OutputFill fill) {
  // Default-initialised: the tables are filled before they are read.
  const std::unique_ptr<Decoder> d(new Decoder);
  d->in_begin = d->in = in.data();
  d->in_end = in.data() + in.size();
  d->out_begin = d->out = out.data();
  d->out_end = out.data() + out.size();
  InflateStatus status = d->run();
  // Past the end of the input the decoder reads zero bits; output made of
  // them is not the stream's, whatever stopped the decoding.
  if (d->consumed_bits() > 8 * static_cast<std::uint64_t>(in.size())) status = InflateStatus::bad_data;
  const std::size_t written = static_cast<std::size_t>(d->out - d->out_begin);
  std::size_t used = 0;
  if (status == InflateStatus::ok) {
    used = static_cast<std::size_t>((d->consumed_bits() + 7) / 8);
    if (fill == OutputFill::exact && written != out.size()) status = InflateStatus::short_output;
  }
  return {status, used, written};
}

std::uint64_t max_inflated_size(std::uint64_t compressed_size) {
  constexpr std::uint64_t kPerByte = 1032;  // 8 bits / 2 bits per 258-byte match * 258
  if (compressed_size > UINT64_MAX / kPerByte - 1) return UINT64_MAX;
  return compressed_size * kPerByte + kMaxMatch;
}

GrownOutput inflate_growing(std::span<const std::uint8_t> in, std::uint64_t size_hint, std::uint64_t max_size,
                            std::uint64_t max_start) {
  const std::uint64_t limit = std::min<std::uint64_t>({max_size, max_inflated_size(in.size()), SIZE_MAX});
  std::size_t capacity = static_cast<std::size_t>(std::min({size_hint, max_start, limit}));
  GrownOutput result{InflateStatus::ok, {}};
  result.out.resize(capacity);
  const std::unique_ptr<Decoder> d(new Decoder);
  d->in_begin = d->in = in.data();
  d->in_end = in.data() + in.size();
  d->out_begin = d->out = result.out.data();
  d->out_end = d->out_begin + capacity;
  for (;;) {
    InflateStatus status = d->run();
    if (d->consumed_bits() > 8 * static_cast<std::uint64_t>(in.size())) status = InflateStatus::bad_data;
    const std::size_t written = static_cast<std::size_t>(d->out - d->out_begin);
    if (status == InflateStatus::ok) {
      result.out.resize(written);
      // Hand back exactly the bytes produced: what the caller holds is then
      // what it counts against its limits.
      if (result.out.capacity() != written) result.out = std::vector<std::uint8_t>(result.out);
      return result;
    }
    if (status != InflateStatus::no_space || capacity >= limit) {
      result.status = status;
      result.out = {};
      return result;
    }
    // The output filled the buffer: only now is more memory taken. The
    // declared size, which a true archive states, is believed once output
    // has come (so a true one costs one copy of the first buffer, no more);
    // past it the buffer doubles. Never beyond the limit.
    std::uint64_t next = std::max<std::uint64_t>(2 * std::uint64_t{capacity}, 64 * 1024);
    if (size_hint > next) next = size_hint;
    capacity = static_cast<std::size_t>(std::min<std::uint64_t>(limit, next));
    result.out.resize(capacity);
    d->out_begin = result.out.data();
    d->out = d->out_begin + written;
    d->out_end = d->out_begin + capacity;
  }
}

base::Result<std::vector<std::uint8_t>> inflate_to_vector(std::span<const std::uint8_t> in,
                                                         std::size_t size_hint,
                                                         std::size_t max_size) {
  GrownOutput r = inflate_growing(in, size_hint, max_size, size_hint);
  if (r.status == InflateStatus::ok) return std::move(r.out);
  if (r.status == InflateStatus::no_space) {
    return base::Err{"açılmış veri " + base::decimal(max_size) + " bayt sınırını aşıyor"};
  }
  return base::Err{std::string("bozuk deflate verisi")};
}

}  // namespace zip
