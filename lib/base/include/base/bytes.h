// Bounded access to byte buffers read from files. Every offset and length is
// checked before use, with arithmetic that cannot overflow: a range that does
// not lie inside the buffer reads as absent, never out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace base {

using Bytes = std::span<const std::uint8_t>;

// Whether [offset, offset + length) lies inside a buffer of `size` bytes.
constexpr bool range_fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

class ByteView {
 public:
  constexpr ByteView() = default;
  constexpr ByteView(Bytes bytes) : bytes_(bytes) {}
  ByteView(const void* data, std::size_t size)
      : bytes_(static_cast<const std::uint8_t*>(data), size) {}

  constexpr std::size_t size() const { return bytes_.size(); }
  constexpr bool empty() const { return bytes_.empty(); }
  constexpr const std::uint8_t* data() const { return bytes_.data(); }
  constexpr Bytes bytes() const { return bytes_; }

  constexpr bool contains(std::uint64_t offset, std::uint64_t length) const {
    return range_fits(offset, length, bytes_.size());
  }

  // The sub-range [offset, offset + length), or none when it does not fit.
  constexpr std::optional<ByteView> sub(std::uint64_t offset, std::uint64_t length) const {
    if (!contains(offset, length)) return std::nullopt;
    return ByteView(bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
  }
  // Everything from `offset` to the end, or none when offset is past the end.
  constexpr std::optional<ByteView> from(std::uint64_t offset) const {
    if (offset > bytes_.size()) return std::nullopt;
    return ByteView(bytes_.subspan(static_cast<std::size_t>(offset)));
  }

  std::optional<std::uint8_t> u8(std::uint64_t offset) const {
    if (!contains(offset, 1)) return std::nullopt;
    return bytes_[static_cast<std::size_t>(offset)];
  }
  std::optional<std::uint16_t> u16be(std::uint64_t offset) const { return read<std::uint16_t, true>(offset); }
  std::optional<std::uint32_t> u32be(std::uint64_t offset) const { return read<std::uint32_t, true>(offset); }
  std::optional<std::uint64_t> u64be(std::uint64_t offset) const { return read<std::uint64_t, true>(offset); }
  std::optional<std::int16_t> i16be(std::uint64_t offset) const { return signed_of(u16be(offset)); }
  std::optional<std::int32_t> i32be(std::uint64_t offset) const { return signed_of(u32be(offset)); }
  std::optional<std::uint16_t> u16le(std::uint64_t offset) const { return read<std::uint16_t, false>(offset); }
  std::optional<std::uint32_t> u32le(std::uint64_t offset) const { return read<std::uint32_t, false>(offset); }
  std::optional<std::uint64_t> u64le(std::uint64_t offset) const { return read<std::uint64_t, false>(offset); }
  std::optional<std::int16_t> i16le(std::uint64_t offset) const { return signed_of(u16le(offset)); }
  std::optional<std::int32_t> i32le(std::uint64_t offset) const { return signed_of(u32le(offset)); }

 private:
  template <class U, bool BigEndian>
  std::optional<U> read(std::uint64_t offset) const {
    if (!contains(offset, sizeof(U))) return std::nullopt;
    const std::uint8_t* p = bytes_.data() + offset;
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) {
      const std::size_t shift = BigEndian ? 8 * (sizeof(U) - 1 - i) : 8 * i;
      v = static_cast<U>(v | static_cast<U>(static_cast<U>(p[i]) << shift));
    }
    return v;
  }
  template <class U>
  static std::optional<std::make_signed_t<U>> signed_of(std::optional<U> v) {
    if (!v) return std::nullopt;
    return static_cast<std::make_signed_t<U>>(*v);  // two's complement, defined since C++20
  }

  Bytes bytes_;
};

// Sequential reads with a sticky failure flag: after the first read past the
// end every further read yields zero and ok() stays false, so a record can be
// read field by field and checked once.
class ByteCursor {
 public:
  explicit ByteCursor(ByteView view, std::uint64_t start = 0) : view_(view), pos_(start) {
    if (start > view.size()) fail();
  }

  bool ok() const { return ok_; }
  std::uint64_t position() const { return pos_; }
  std::uint64_t remaining() const { return ok_ ? view_.size() - pos_ : 0; }

  std::uint8_t u8() { return take(view_.u8(pos_), 1); }
  std::uint16_t u16be() { return take(view_.u16be(pos_), 2); }
  std::uint32_t u32be() { return take(view_.u32be(pos_), 4); }
  std::uint64_t u64be() { return take(view_.u64be(pos_), 8); }
  std::int16_t i16be() { return take(view_.i16be(pos_), 2); }
  std::int32_t i32be() { return take(view_.i32be(pos_), 4); }
  std::uint16_t u16le() { return take(view_.u16le(pos_), 2); }
  std::uint32_t u32le() { return take(view_.u32le(pos_), 4); }
  std::uint64_t u64le() { return take(view_.u64le(pos_), 8); }
  std::int16_t i16le() { return take(view_.i16le(pos_), 2); }
  std::int32_t i32le() { return take(view_.i32le(pos_), 4); }

  // The next `length` bytes, or an empty view (and failure) when they do not fit.
  ByteView bytes(std::uint64_t length) {
    auto sub = ok_ ? view_.sub(pos_, length) : std::nullopt;
    if (!sub) {
      fail();
      return {};
    }
    pos_ += length;
    return *sub;
  }
  void skip(std::uint64_t length) { (void)bytes(length); }

 private:
  template <class T>
  T take(std::optional<T> v, std::uint64_t width) {
    if (!ok_ || !v) {
      fail();
      return T{};
    }
    pos_ += width;
    return *v;
  }
  void fail() { ok_ = false; }

  ByteView view_;
  std::uint64_t pos_;
  bool ok_ = true;
};

}  // namespace base
