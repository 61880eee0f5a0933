// What the process-wide render caches share: their lock and the key of a
// picture prepared at a size. The engine module runs on the page's one thread
// (and its C++ library has no threads), so there the lock is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#ifndef __wasm__
#include <mutex>
#endif

#include "snapshot/fnv.h"

namespace snapshot::detail {

#ifndef __wasm__
using CacheMutex = std::mutex;
using CacheGuard = std::lock_guard<std::mutex>;
#else
struct CacheMutex {};
struct CacheGuard {
  explicit CacheGuard(CacheMutex&) {}
};
#endif

// A source picture (by its digest) prepared at w × h pixels.
struct ScaledKey {
  std::uint64_t source;
  std::uint32_t w, h;
  bool operator==(const ScaledKey&) const = default;
};

struct ScaledKeyHash {
  std::size_t operator()(const ScaledKey& k) const {
    return std::hash<std::uint64_t>{}(k.source ^ (std::uint64_t{k.w} << 32 | k.h) * kFnvPrime);
  }
};

}  // namespace snapshot::detail
