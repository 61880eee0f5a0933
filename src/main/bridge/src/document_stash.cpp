#include "bridge/document_stash.h"

namespace tavrin_app {

std::size_t DocumentStash::replace(std::span<const std::uint8_t> bytes) {
  // Copied before the lock, so that readers wait only for the swap; the old
  // buffer is freed after it.
  std::vector<std::uint8_t> fresh(bytes.begin(), bytes.end());
  const std::size_t size = fresh.size();
  {
    std::lock_guard lock(mutex_);
    bytes_.swap(fresh);
  }
  return size;
}

base::Result<std::vector<std::uint8_t>> DocumentStash::copy() const {
  std::lock_guard lock(mutex_);
  if (bytes_.empty()) return base::Err{std::string(kNothingStashed)};
  return bytes_;
}

void DocumentStash::clear() {
  std::vector<std::uint8_t> old;
  std::lock_guard lock(mutex_);
  bytes_.swap(old);
}

DocumentStash& process_document_stash() {
  static DocumentStash stash;
  return stash;
}

}  // namespace tavrin_app
