#include "snapshot/lru_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Cache = snapshot::WeightedLru<int, std::string>;

TEST(WeightedLru, DropsTheLeastRecentlyUsedWhenOverBudget) {
  Cache cache(100);
  cache.insert(1, "one", 40);
  cache.insert(2, "two", 40);
  ASSERT_TRUE(cache.find(1));  // 2 is now the oldest
  cache.insert(3, "three", 40);
  EXPECT_TRUE(cache.contains(1));
  EXPECT_FALSE(cache.contains(2));
  EXPECT_TRUE(cache.contains(3));
  EXPECT_EQ(cache.total_weight(), 80u);
  EXPECT_FALSE(cache.find(2));
}

TEST(WeightedLru, KeepsAnEntryThatAloneExceedsTheBudget) {
  Cache cache(100);
  cache.insert(1, "small", 10);
  cache.insert(2, "small", 10);
  cache.insert(3, "huge", 500);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find(3), "huge");
  EXPECT_EQ(cache.total_weight(), 500u);
  // The next insertion evicts it in turn.
  cache.insert(4, "small", 10);
  EXPECT_FALSE(cache.contains(3));
  EXPECT_EQ(cache.total_weight(), 10u);
}

TEST(WeightedLru, ReplacingAnEntrySubtractsItsOldWeight) {
  Cache cache(100);
  cache.insert(1, "a", 60);
  cache.insert(2, "b", 30);
  cache.insert(1, "c", 50);  // 30 + 50 fits: nothing is evicted
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.total_weight(), 80u);
  EXPECT_EQ(cache.find(1), "c");
  // A replacement is the newest use: the other entry goes first.
  cache.insert(2, "d", 30);
  cache.insert(1, "e", 90);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find(1), "e");
}

TEST(WeightedLru, TotalWeightSaturates) {
  Cache cache(UINT64_MAX);
  cache.insert(1, "a", UINT64_MAX - 5);
  cache.insert(2, "b", 100);
  EXPECT_EQ(cache.total_weight(), UINT64_MAX);
  EXPECT_EQ(cache.size(), 2u);
}

// The backgrounds' way: a cache full by count or by bytes is emptied before
// the new entry goes in, which always stays; a replaced entry goes first, so
// replacing never empties a cache that has room for the new weight.
TEST(WeightedLru, EmptiesItselfWhenFullByCountOrBytes) {
  Cache cache(100, 3, snapshot::WhenFull::empty);
  for (const int key : {1, 2, 3}) cache.insert(key, "x", 10);
  ASSERT_TRUE(cache.find(1));
  cache.insert(2, "y", 20);  // replaces: three entries, room left
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.total_weight(), 40u);
  cache.insert(4, "z", 10);  // a fourth: emptied first, whatever was used last
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.contains(4));
  cache.insert(5, "w", 95);  // 10 + 95 is over budget
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.total_weight(), 95u);
  cache.insert(6, "huge", 300);  // kept alone, over budget
  EXPECT_EQ(cache.find(6), "huge");
  cache.insert(7, "", 0);  // the cache is over budget: emptied even for nothing
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.total_weight(), 0u);
}

// A count limit also bounds a cache that forgets its least recent entries.
TEST(WeightedLru, ForgetsTheLeastRecentPastItsCount) {
  Cache cache(1000, 2);
  cache.insert(1, "a", 1);
  cache.insert(2, "b", 1);
  ASSERT_TRUE(cache.find(1));
  cache.insert(3, "c", 1);
  EXPECT_TRUE(cache.contains(1));
  EXPECT_FALSE(cache.contains(2));
  EXPECT_TRUE(cache.contains(3));
}

}  // namespace
