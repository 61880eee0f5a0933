#include "base/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodesValidText) {
  EXPECT_EQ(base::decode_utf8("Çağrı 𝔘"), U"Çağrı 𝔘");
  EXPECT_EQ(base::decode_utf8(""), U"");
  EXPECT_TRUE(base::is_valid_utf8("İşçi \xEF\xBF\xBD 𝔘"));
}

// Each maximal invalid subsequence becomes exactly one U+FFFD and decoding
// resumes at the next byte that can start a character.
TEST(Utf8, InvalidSequencesBecomeOneReplacementEach) {
  struct Case {
    std::string bytes;
    std::u32string expect;
  };
  const Case cases[] = {
      {"a\x80z", U"a\uFFFDz"},                  // stray continuation
      {"a\xC3", U"a\uFFFD"},                     // truncated at end
      {"\xC3(", U"\uFFFD("},                     // truncated before ASCII
      {"\xC0\xAF", U"\uFFFD\uFFFD"},             // overlong lead byte is invalid by itself
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},   // overlong three-byte form
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},   // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", U"\uFFFD"},                   // truncated three-byte: one replacement
      {"\xF0\x9D\x94", U"\uFFFD"},               // truncated four-byte
      {"\xFF\xFE", U"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::decode_utf8(c.bytes), c.expect);
    EXPECT_EQ(base::utf8_scalar_count(c.bytes), c.expect.size());
    EXPECT_FALSE(base::is_valid_utf8(c.bytes));
  }
}

TEST(Utf8, EncodeRoundTripsAndReplacesNonScalars) {
  const std::u32string text = U"ğüşöçıİ\U0001D518\u00B8";
  EXPECT_EQ(base::decode_utf8(base::encode_utf8(text)), text);
  EXPECT_EQ(base::encode_utf8(std::u32string{char32_t{0xD800}, char32_t{0x110000}}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
