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
#include "snapshot/image_scale.h"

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

// A source picture (by its key) prepared at a box size of w × h pixels,
// only the part `part` of the box made: the key of both the background and
// the picture caches.
struct PartKey {
  std::uint64_t source;
  std::uint32_t w, h;
  BoxPart part;
  bool operator==(const PartKey&) const = default;
};

struct PartKeyHash {
  std::size_t operator()(const PartKey& k) const {
    std::uint64_t h = k.source;
    for (const std::uint64_t v : {std::uint64_t{k.w} << 32 | k.h, std::uint64_t{k.part.x0} << 32 | k.part.y0,
                                  std::uint64_t{k.part.x1} << 32 | k.part.y1}) {
      h = (h ^ v) * kFnvPrime;
    }
    return std::hash<std::uint64_t>{}(h);
  }
};

}  // namespace snapshot::detail
