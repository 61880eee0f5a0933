// The lock of a process-wide render cache. The engine module runs on the
// page's one thread (and its C++ library has no threads), so there the lock
// is empty.
#pragma once

#ifndef __wasm__
#include <mutex>
#endif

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

}  // namespace snapshot::detail
