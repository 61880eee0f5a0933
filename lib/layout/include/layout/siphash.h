// SipHash with one compression round per 8-byte block and three finalisation
// rounds (SipHash-1-3): a fast keyed 64-bit hash for change detection and
// cache keys, not for security. The streaming form lets a caller feed a record
// field by field without building a buffer first; it gives the same value as
// hashing the concatenated bytes in one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace layout {

class SipHash13 {
 public:
  explicit SipHash13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

  void write(const void* data, std::size_t size);
  void write(std::span<const std::uint8_t> bytes) { write(bytes.data(), bytes.size()); }
  void write(std::string_view text) { write(text.data(), text.size()); }

  // Fixed-width values, little-endian.
  void write_u8(std::uint8_t v) { write(&v, 1); }
  void write_u16(std::uint16_t v);
  void write_u32(std::uint32_t v);
  void write_u64(std::uint64_t v);
  // The IEEE bit pattern, so that -0.0 and 0.0 (and distinct NaNs) differ.
  void write_f32(float v);

  // The hash of everything written so far; the hasher may go on afterwards.
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;     // bytes not yet compressed, little-endian
  std::size_t tail_size_ = 0;  // 0..7
  std::uint64_t length_ = 0;   // total bytes written (only its low byte counts)
};

// SipHash-1-3 of `bytes` with the key (k0, k1).
std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace layout
