// What the process-wide render caches share: their lock, the key of a
// picture prepared at a size, and the one picture cache that backgrounds and
// pictures each keep an instance of. The engine module runs on the page's
// one thread (and its C++ library has no threads), so there the lock is
// empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#ifndef __wasm__
#include <mutex>
#endif

#include <optional>
#include <utility>

#include "snapshot/fnv.h"
#include "snapshot/image_scale.h"
#include "snapshot/lru_cache.h"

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

// How full one map of a picture cache may get: its byte budget, its entry
// count, and what an insertion does when either would be passed.
struct CacheLimits {
  std::uint64_t budget;
  std::size_t max_entries;
  WhenFull when_full;
};

// Pictures as decoded, keyed by their source, and as prepared at a box size,
// keyed by (source, size, part), each map behind its own lock, which is held
// for one lookup or insertion only: decoding and scaling run unlocked, and
// two threads that miss the same entry both make it (the later insertion
// replaces the earlier). Counts the decodes and preparations kept since it
// was last cleared.
template <class Decoded, class Prepared>
class PictureCache {
 public:
  PictureCache(CacheLimits decoded, CacheLimits prepared)
      : decoded_(decoded.budget, decoded.max_entries, decoded.when_full),
        prepared_(prepared.budget, prepared.max_entries, prepared.when_full) {}

  std::optional<Decoded> find_decoded(std::uint64_t key) {
    CacheGuard guard(decoded_mutex_);
    return decoded_.find(key);
  }
  void keep_decoded(std::uint64_t key, Decoded value, std::uint64_t weight) {
    CacheGuard guard(decoded_mutex_);
    ++decodes_;
    decoded_.insert(key, std::move(value), weight);
  }
  std::optional<Prepared> find_prepared(const PartKey& key) {
    CacheGuard guard(prepared_mutex_);
    return prepared_.find(key);
  }
  void keep_prepared(const PartKey& key, Prepared value, std::uint64_t weight) {
    CacheGuard guard(prepared_mutex_);
    ++preparations_;
    prepared_.insert(key, std::move(value), weight);
  }

  PictureCacheStats stats() {
    PictureCacheStats stats;
    {
      CacheGuard guard(decoded_mutex_);
      stats.decoded_entries = decoded_.size();
      stats.decoded_bytes = decoded_.total_weight();
      stats.decodes = decodes_;
    }
    CacheGuard guard(prepared_mutex_);
    stats.scaled_entries = prepared_.size();
    stats.scaled_bytes = prepared_.total_weight();
    stats.scalings = preparations_;
    return stats;
  }
  void clear() {
    {
      CacheGuard guard(decoded_mutex_);
      decoded_.clear();
      decodes_ = 0;
    }
    CacheGuard guard(prepared_mutex_);
    prepared_.clear();
    preparations_ = 0;
  }

 private:
  CacheMutex decoded_mutex_;
  WeightedLru<std::uint64_t, Decoded> decoded_;
  std::uint64_t decodes_ = 0;
  CacheMutex prepared_mutex_;
  WeightedLru<PartKey, Prepared, PartKeyHash> prepared_;
  std::uint64_t preparations_ = 0;
};

}  // namespace snapshot::detail
