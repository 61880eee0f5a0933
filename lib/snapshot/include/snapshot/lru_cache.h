// A map with a memory budget, and optionally a count limit: the renderer's
// caches of decoded and scaled pictures and backgrounds. When full it either
// forgets its least recently used entries (pictures) or empties itself
// (backgrounds, which come one per document and are few). Not synchronised;
// the caches that use it hold their own lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace snapshot {

// What an insertion does when the entries would pass the budget or the
// count limit.
enum class WhenFull { forget_least_recent, empty };

template <class Key, class Value, class Hash = std::hash<Key>>
class WeightedLru {
 public:
  explicit WeightedLru(std::uint64_t budget, std::size_t max_entries = std::numeric_limits<std::size_t>::max(),
                       WhenFull when_full = WhenFull::forget_least_recent)
      : budget_(budget), max_entries_(max_entries), when_full_(when_full) {}

  // Every lookup, hit or miss, counts as a use; a hit makes the entry the
  // most recently used.
  std::optional<Value> find(const Key& key) {
    const std::uint64_t use = ++uses_;
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    touch(it->second, use, it->first);
    return it->second.value;
  }

  // Inserts or replaces the entry under `key`. Forgetting the least recent:
  // then, while the total weight is over budget or the count over its limit
  // and more than one entry remains, drops the least recently used.
  // Emptying: an entry it replaces goes first; then, when the cache holds
  // the most entries it may or the new weight would take it over budget, it
  // is emptied. Either way the entry just inserted always stays, even when
  // it alone exceeds the budget.
  void insert(const Key& key, Value value, std::uint64_t weight) {
    const std::uint64_t use = ++uses_;
    auto it = entries_.find(key);
    if (when_full_ == WhenFull::empty) {
      if (it != entries_.end()) {
        total_ -= std::min(total_, it->second.weight);
        by_use_.erase(it->second.last_use);
        entries_.erase(it);
      }
      if (entries_.size() >= max_entries_ || total_ > budget_ || weight > budget_ - total_) clear();
      it = entries_.end();
    }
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
    while ((total_ > budget_ || entries_.size() > max_entries_) && entries_.size() > 1) {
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
  std::size_t max_entries_;
  WhenFull when_full_;
  std::uint64_t uses_ = 0;
  std::uint64_t total_ = 0;
  std::unordered_map<Key, Entry, Hash> entries_;
  std::map<std::uint64_t, Key> by_use_;  // use counter → key, oldest first
};

}  // namespace snapshot
