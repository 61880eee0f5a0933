// Working memory of one rasterisation: a bump allocator over a buffer on the
// stack that continues on the heap once the buffer is used up. The arrays it
// hands out are uninitialised and live until the Scratch goes away, so a
// typical glyph costs no allocation besides its result.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace raster::detail {

class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Room for n values of a trivial type T.
  template <class T>
  T* take(std::size_t n) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= kAlign);
    const std::size_t bytes = (n * sizeof(T) + kAlign - 1) / kAlign * kAlign;
    std::byte* at;
    if (bytes <= kInline - used_) {
      at = inline_ + used_;
      used_ += bytes;
    } else {
      blocks_.emplace_back(new std::byte[bytes]);
      at = blocks_.back().get();
    }
    return std::launder(reinterpret_cast<T*>(at));
  }

 private:
  static constexpr std::size_t kAlign = 16;
  static constexpr std::size_t kInline = 32768;

  alignas(kAlign) std::byte inline_[kInline];
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

}  // namespace raster::detail
