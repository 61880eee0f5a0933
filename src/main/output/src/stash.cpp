#include "output/stash.h"

#include <mutex>

namespace tavrin_app {

namespace {

// The lock is held only to swap, copy or clear: never while the bytes are
// parsed, laid out or written.
struct Stash {
  std::mutex mutex;
  std::vector<std::uint8_t> bytes;
};

Stash& stash() {
  static Stash instance;
  return instance;
}

}  // namespace

std::uint64_t stash_doc(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  {
    const std::lock_guard lock(stash().mutex);
    stash().bytes.swap(copy);
  }
  // `copy` now holds the earlier document, released outside the lock.
  return bytes.size();
}

base::Result<std::vector<std::uint8_t>> stashed_doc_bytes() {
  std::vector<std::uint8_t> copy;
  {
    const std::lock_guard lock(stash().mutex);
    copy = stash().bytes;
  }
  if (copy.empty()) return base::Err{std::string(kEmptyStashError)};
  return copy;
}

void empty_stash() {
  std::vector<std::uint8_t> old;
  {
    const std::lock_guard lock(stash().mutex);
    stash().bytes.swap(old);
  }
}

}  // namespace tavrin_app
