/*
 * Checks two text helpers on tables of input and expected output: one replaces XML entities, the
 * other trims white space. Neither reports errors, so input they do not recognise has to come back
 * unchanged.
 */
#include "udf_model/text.h"

#include <gtest/gtest.h>

namespace {

// Names are case-sensitive and need their semicolon, and numeric references stay as text. A stray
// "&" is kept and does not hide an entity right after it.
TEST(XmlUnescape, ReplacesThePredefinedEntitiesOnly) {
  const struct {
    const char* text;
    const char* expect;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a &lt; b &gt; c", "a < b > c"},
      {"&quot;&apos;", "\"'"},
      {"Çağrı &amp; İş", "Çağrı & İş"},
      // "&amp;" goes last: an escaped entity stays an entity.
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;", "&amp;"},
      {"&amp;quot;x&amp;", "&quot;x&"},
      {"&&lt;", "&<"},
      {"&#65;&#x42;", "&#65;&#x42;"},
      {"&nbsp;&LT;&lt", "&nbsp;&LT;&lt"},
      {"&", "&"},
      {"x&", "x&"},
  };
  for (const auto& c : cases) EXPECT_EQ(udf_model::xml_unescape(c.text), c.expect) << c.text;
}

// White space between other characters stays. An invalid byte at an end also stops the trimming,
// so the blanks inside it survive.
TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
  const struct {
    const char* text;
    const char* expect;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {" \t a b \n", "a b"},
      {"\u00A0x\u3000", "x"},
      {"\u0085\u2000\u200A\u2028\u2029\u202F\u205F\u1680x\x0B\x0C", "x"},
      {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},  // zero-width characters are not white space
      {"\xFF x \xFF", "\xFF x \xFF"},      // invalid bytes are kept, not trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(udf_model::trim_white_space(c.text), c.expect) << c.text;
}

}  // namespace
