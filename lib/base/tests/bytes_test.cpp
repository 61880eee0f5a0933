/*
 * Tests range checks, reads in both byte orders and the failure state of the cursor, all on one
 * array of eight bytes. Reads through the view report failure as an empty optional, whereas the
 * cursor returns zero and remembers the failure.
 */
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace {

constexpr std::array<std::uint8_t, 8> kData = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

TEST(ByteView, RangesNeverOverflow) {
  const base::ByteView v(kData);
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_TRUE(v.contains(0, 8));
  // An empty range may start at the very end, offset 8, but not beyond it.
  EXPECT_TRUE(v.contains(8, 0));
  EXPECT_FALSE(v.contains(9, 0));
  EXPECT_FALSE(v.contains(1, 8));
  EXPECT_FALSE(v.contains(4, max));   // offset + length wraps around
  EXPECT_FALSE(v.contains(max, 2));
  // In 64 bits max - 1 + 4 wraps to 2, which a plain sum compared with the size would accept.
  EXPECT_FALSE(v.sub(max - 1, 4).has_value());
  EXPECT_EQ(v.sub(2, 3)->size(), 3u);
}

TEST(ByteView, ReadsBothByteOrders) {
  const base::ByteView v(kData);
  EXPECT_EQ(v.u16be(0), 0x1234);
  EXPECT_EQ(v.u16le(0), 0x3412);
  EXPECT_EQ(v.u32be(4), 0x9ABCDEF0u);
  EXPECT_EQ(v.u32le(4), 0xF0DEBC9Au);
  EXPECT_EQ(v.u64be(0), 0x123456789ABCDEF0ull);
  // The top bit is set in these values, so the signed reads must come out negative.
  EXPECT_EQ(v.i16be(4), static_cast<std::int16_t>(0x9ABC));
  EXPECT_EQ(v.i32le(4), static_cast<std::int32_t>(0xF0DEBC9Au));
  // Both reads would end at byte 9, one past the data.
  EXPECT_FALSE(v.u32be(5).has_value());
  EXPECT_FALSE(v.u64le(1).has_value());
}

TEST(ByteCursor, FailureIsSticky) {
  base::ByteCursor c{base::ByteView(kData)};
  EXPECT_EQ(c.u32be(), 0x12345678u);
  EXPECT_EQ(c.u16le(), 0xBC9A);
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(c.u32be(), 0u);  // only two bytes left
  EXPECT_FALSE(c.ok());
  EXPECT_EQ(c.u8(), 0u);     // even a read that would fit now fails
  EXPECT_EQ(c.remaining(), 0u);
  EXPECT_TRUE(c.bytes(0).empty());

  // A start offset beyond the data fails at construction, before any read.
  base::ByteCursor past{base::ByteView(kData), 9};
  EXPECT_FALSE(past.ok());
}

}  // namespace
