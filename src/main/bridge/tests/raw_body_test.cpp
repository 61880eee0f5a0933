/*
 * Checks the split of a raw message body into a text key and a payload: four length bytes, low
 * byte first, then the key, then the rest. keyed() builds such bodies, and the tests cover the
 * split itself and the exact error text of each refusal.
 */
#include "bridge/raw_body.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using tavrin_app::parse_raw_body;

// The length is written as given and not checked against `rest`, which lets the tests build bodies
// that lie about their key.
std::vector<std::uint8_t> keyed(std::uint32_t length, const std::string& rest) {
  std::vector<std::uint8_t> body(4 + rest.size());
  for (int i = 0; i < 4; ++i) body[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
  std::copy(rest.begin(), rest.end(), body.begin() + 4);
  return body;
}

TEST(RawBody, SplitsKeyAndPayload) {
  // The key is 12 bytes but 11 characters, since "ç" takes two in UTF-8; the payload therefore
  // starts at 4 + 12 = 16.
  const auto body = keyed(12, "/tmp/ça.udfPK\x03\x04");
  auto parsed = parse_raw_body(body);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->key, "/tmp/ça.udf");
  EXPECT_EQ(std::string(parsed->payload.begin(), parsed->payload.end()), "PK\x03\x04");
  // The payload is a view into the body, not a copy of a large document.
  EXPECT_EQ(parsed->payload.data(), body.data() + 16);

  // N = 0: an empty key and an empty payload.
  auto empty = parse_raw_body(keyed(0, ""));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->key, "");
  EXPECT_TRUE(empty->payload.empty());
}

TEST(RawBody, RefusesShortBrokenAndNonTextBodies) {
  // A length of 0xFFFFFFFF plus the 4 header bytes would wrap to 3 in 32 bits, so it must still be
  // refused as too long. In the "ab\xc3" case the 3-byte key ends inside a character: it counts as
  // incomplete although payload bytes follow.
  const struct {
    std::vector<std::uint8_t> body;
    std::string error;
  } cases[] = {
      {{}, "IPC gövdesi çok kısa"},
      {{1, 0, 0}, "IPC gövdesi çok kısa"},
      {keyed(100, std::string(46, 'x')), "IPC gövdesi bozuk (anahtar uzunluğu taşıyor)"},  // 50 bytes in all
      {keyed(0xFFFFFFFFu, "x"), "IPC gövdesi bozuk (anahtar uzunluğu taşıyor)"},
      {keyed(2, "a"), "IPC gövdesi bozuk (anahtar uzunluğu taşıyor)"},
      {keyed(3,
             "a\xff"
             "b"),
       "anahtar UTF-8 değil: invalid utf-8 sequence of 1 bytes from index 1"},
      {keyed(3,
             "ab\xc3"
             "rest"),
       "anahtar UTF-8 değil: incomplete utf-8 byte sequence from index 2"},
      {keyed(4,
             "\xed\xa0\x80"
             "a"),
       "anahtar UTF-8 değil: invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_raw_body(c.body);
    ASSERT_FALSE(parsed.ok()) << c.error;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

}  // namespace
