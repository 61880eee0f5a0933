// FNV-1a, 64-bit: the key of pictures, backgrounds and watermark tiles in the
// renderer's caches, taken over the bytes of their source text.
#pragma once

#include <cstdint>
#include <string_view>

namespace snapshot {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

constexpr std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace snapshot
