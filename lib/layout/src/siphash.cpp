/*
 * Computes a keyed 64-bit SipHash-1-3 over a byte stream: one mixing round per eight-byte word and
 * three at the end. Writes gather bytes in tail_ until a word is full, so how the input is split
 * between calls does not change the result. finish mixes copies of the state, so more bytes may be
 * written after it.
 */
#include "layout/siphash.h"

#include <bit>

namespace layout {

namespace {

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

// Building the word byte by byte gives the same value on either endianness and needs no alignment
// of p.
inline std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

SipHash13::SipHash13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ull),
      v1_(k1 ^ 0x646f72616e646f6dull),
      v2_(k0 ^ 0x6c7967656e657261ull),
      v3_(k1 ^ 0x7465646279746573ull) {}

void SipHash13::compress(std::uint64_t m) {
  v3_ ^= m;
  sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHash13::write(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  length_ += size;
  // Fill the pending partial block first.
  while (size > 0 && tail_size_ != 0) {
    tail_ |= std::uint64_t{*p} << (8 * tail_size_);
    ++p;
    --size;
    if (++tail_size_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_size_ = 0;
    }
  }
  // Here either tail_ is empty or no input is left, so whole words can bypass it.
  for (; size >= 8; p += 8, size -= 8) compress(load_le64(p));
  for (; size > 0; ++p, --size) tail_ |= std::uint64_t{*p} << (8 * tail_size_++);
}

void SipHash13::write_u16(std::uint16_t v) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  write(b, 2);
}

void SipHash13::write_u32(std::uint32_t v) {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  write(b, 4);
}

void SipHash13::write_u64(std::uint64_t v) {
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  write(b, 8);
}

// Hashes the bit pattern, so 0.0 and -0.0 feed different bytes.
void SipHash13::write_f32(float v) { write_u32(std::bit_cast<std::uint32_t>(v)); }

std::uint64_t SipHash13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The tail holds at most seven bytes, which leaves the top byte for the length modulo 256; one
  // zero byte and two zero bytes therefore give different last words.
  const std::uint64_t last = tail_ | (length_ & 0xFF) << 56;
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1) {
  SipHash13 h(k0, k1);
  h.write(bytes);
  return h.finish();
}

}  // namespace layout
