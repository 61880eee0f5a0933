// A map with a memory budget that forgets its least recently used entries:
// the decoded and scaled picture caches of the renderer. Not synchronised;
// the caches that use it hold their own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace snapshot {

template <class Key, class Value, class Hash = std::hash<Key>>
class WeightedLru {
 public:
  explicit WeightedLru(std::uint64_t budget) : budget_(budget) {}

  // Every lookup, hit or miss, counts as a use; a hit makes the entry the
  // most recently used.
  std::optional<Value> find(const Key& key) {
    const std::uint64_t use = ++uses_;
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    touch(it->second, use, it->first);
    return it->second.value;
  }

  // Inserts or replaces the entry under `key`; then, while the total weight is
  // over budget and more than one entry remains, drops the least recently
  // used. The entry just inserted is the most recent, so it always stays,
  // even when it alone exceeds the budget.
  void insert(const Key& key, Value value, std::uint64_t weight) {
    const std::uint64_t use = ++uses_;
    auto it = entries_.find(key);
    if (it != entries_.end()) {
      total_ -= std::min(total_, it->second.weight);
      by_use_.erase(it->second.last_use);
      it->second = Entry{std::move(value), weight, use};
    } else {
      it = entries_.emplace(key, Entry{std::move(value), weight, use}).first;
    }
    by_use_.emplace(use, key);
    total_ = weight > std::numeric_limits<std::uint64_t>::max() - total_ ? std::numeric_limits<std::uint64_t>::max()
                                                                         : total_ + weight;
    while (total_ > budget_ && entries_.size() > 1) {
      const auto oldest = by_use_.begin();
      const auto victim = entries_.find(oldest->second);
      total_ -= std::min(total_, victim->second.weight);
      entries_.erase(victim);
      by_use_.erase(oldest);
    }
  }

  std::size_t size() const { return entries_.size(); }
  std::uint64_t total_weight() const { return total_; }
  bool contains(const Key& key) const { return entries_.count(key) != 0; }

  void clear() {
    entries_.clear();
    by_use_.clear();
    total_ = 0;
  }

 private:
  struct Entry {
    Value value;
    std::uint64_t weight = 0;
    std::uint64_t last_use = 0;
  };

  void touch(Entry& entry, std::uint64_t use, const Key& key) {
    by_use_.erase(entry.last_use);
    entry.last_use = use;
    by_use_.emplace(use, key);
  }

  std::uint64_t budget_;
  std::uint64_t uses_ = 0;
  std::uint64_t total_ = 0;
  std::unordered_map<Key, Entry, Hash> entries_;
  std::map<std::uint64_t, Key> by_use_;  // use counter → key, oldest first
};

}  // namespace snapshot
